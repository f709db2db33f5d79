// The control file and the monthly and periodic maintenance.
#include "maintenance/control.h"

namespace zlx {

void RunMaintenance(Run&) {}

}  // namespace zlx
