// Help, registration-information and message-of-the-day texts.
#include "service/texts.h"

#include "service/registry.h"

namespace zlx {

void HelpBlock(Run&, ReplyWriter&) {}
void InfoBlock(Run&, ReplyWriter&) {}
void MotdBlock(Run&, ReplyWriter&) {}
bool CheckStartupFiles(Run& run) { return CheckRegistryFile(run); }

}  // namespace zlx
