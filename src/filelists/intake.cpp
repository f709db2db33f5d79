// File-list intake.
#include "filelists/intake.h"

namespace zlx {

void TakeInFileLists(Run&) {}

}  // namespace zlx
