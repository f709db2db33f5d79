// The run context's shared message counter.
#include "core/run.h"

namespace zlx {

NetmailFull::NetmailFull()
    : std::runtime_error(
          "Message numbers have reached 32767: the netmail directory must be renumbered.") {}

int16_t Run::NextMessageNumber() {
  if (counter >= 32767) throw NetmailFull();
  return ++counter;
}

}  // namespace zlx
