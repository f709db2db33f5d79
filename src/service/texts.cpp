// Help, registration-information and message-of-the-day texts: copied into
// replies byte for byte up to a Ctrl-Z, the help and information texts
// counted towards the continuation of long replies.
#include "service/texts.h"

#include "core/text.h"
#include "maintenance/registry.h"

namespace zlx {

namespace {

void CountedTextBlock(ReplyWriter& reply, const char* fileName) {
  reply.CopyIntoReply(fileName, /*counted=*/true);
  reply.Line("");
}

}  // namespace

void HelpBlock(Run&, ReplyWriter& reply) { CountedTextBlock(reply, kHelpFileName); }

void InfoBlock(Run&, ReplyWriter& reply) { CountedTextBlock(reply, kInfoFileName); }

void MotdBlock(Run& run, ReplyWriter& reply) {
  if (run.config.MotdFileName.empty()) return;
  reply.Line("");
  reply.CopyIntoReply(run.config.MotdFileName, /*counted=*/false);
  reply.Line("");
}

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
