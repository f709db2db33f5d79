// The control file and the monthly and periodic maintenance.
#pragma once

#include "core/run.h"

namespace zlx {

// Once a month the file requests of every registered node; every ten days or
// so the notices to sysops of missing, unregistered and old lists.
void RunMaintenance(Run& run);

}  // namespace zlx
