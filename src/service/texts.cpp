// Help, registration-information and message-of-the-day texts.
#include "service/texts.h"

namespace zlx {

bool CheckStartupFiles(Run&) { return true; }

}  // namespace zlx
