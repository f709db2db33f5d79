// Outbound file requests.
#include "maintenance/outbound.h"

namespace zlx {

void RequestFileList(Run&, const NodeAddress&, const NodeAddress&) {}
void WriteFileRequestMessage(Run&, const NodeAddress&, const NodeAddress&, int16_t) {}

}  // namespace zlx
