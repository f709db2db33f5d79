// Help, registration-information and message-of-the-day texts.
#include "service/texts.h"

#include "core/text.h"
#include "service/registry.h"

namespace zlx {

void HelpBlock(Run&, ReplyWriter&) {}
void InfoBlock(Run&, ReplyWriter&) {}
void MotdBlock(Run&, ReplyWriter&) {}
bool CheckStartupFiles(Run& run) {
  bool ok = true;
  if (FileMissing(run.disk, kHelpFileName)) {
    run.Say("Help file " + UpperCase(kHelpFileName) + " is missing.");
    ok = false;
  }
  if (FileMissing(run.disk, kInfoFileName)) {
    run.Say("Registration information file " + UpperCase(kInfoFileName) + " is missing.");
    ok = false;
  }
  bool registryOk = CheckRegistryFile(run);
  return ok && registryOk;
}

}  // namespace zlx
