// The run context's shared message counter.
#include "core/run.h"

#include <string>

namespace zlx {

NetmailFull::NetmailFull(std::string_view directory)
    : std::runtime_error("Message numbers have reached 32767: the " + std::string(directory) +
                         " directory must be renumbered.") {}

int16_t Run::NextMessageNumber() {
  if (counter >= 32767) throw NetmailFull();
  return ++counter;
}

}  // namespace zlx
