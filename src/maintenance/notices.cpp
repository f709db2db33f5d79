// Sysop notices.
#include "maintenance/notices.h"

namespace zlx {

void NotifyMissingList(Run&, const std::string&) {}
void NotifyUnregistered(Run&, const NodeAddress&) {}
void NotifyOldList(Run&, const NodeAddress&, const std::string&) {}

}  // namespace zlx
