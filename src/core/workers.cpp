// Starting and ending the threads of a Workers.
#include "core/workers.h"

#include <system_error>

namespace zlx {

void WorkerThreads::Start(unsigned count, const std::function<void()>& serve) {
  try {
    for (unsigned i = 0; i < count; ++i) threads_.emplace_back(serve);
  } catch (const std::system_error&) {
    // No more threads to be had: those started do the work.
  }
}

void WorkerThreads::Join() {
  for (std::thread& t : threads_) t.join();
  threads_.clear();
}

}  // namespace zlx
