// Taking in the file lists that arrived in the netfiles directory.
#pragma once

#include "core/run.h"

namespace zlx {

// Validates every waiting list, records its AKAs, files it or sets it aside,
// and answers its sender when it drew errors or warnings.
void TakeInFileLists(Run& run);

}  // namespace zlx
