// The registry file and the REGISTER command.
#include "service/registry.h"

namespace zlx {

void RegisterBlock(Run&, ReplyWriter&, const InboundRequest&, const std::string&) {}
bool CheckRegistryFile(Run&) { return true; }

}  // namespace zlx
