// Help, registration-information and message-of-the-day texts: copied into
// replies byte for byte up to a Ctrl-Z, the help and information texts
// counted towards the continuation of long replies.
#include "service/texts.h"

#include "core/text.h"
#include "filelists/aka.h"
#include "maintenance/registry.h"
#include "netmail/route.h"

namespace zlx {

namespace {

// A FIFO, a device or a directory under a text's name is passed over with a
// line: the reply goes out without that text rather than not at all.
void CopyText(Run& run, ReplyWriter& reply, const std::string& path, bool counted) {
  try {
    reply.CopyIntoReply(path, counted);
  } catch (const NotAFile&) {
    const std::string line = "Passed over " + path + ": not an ordinary file.";
    run.Say(line);
    run.Log(line);
  }
}

void CountedTextBlock(Run& run, ReplyWriter& reply, const char* fileName) {
  CopyText(run, reply, fileName, /*counted=*/true);
  reply.Line("");
}

}  // namespace

void HelpBlock(Run& run, ReplyWriter& reply) { CountedTextBlock(run, reply, kHelpFileName); }

void InfoBlock(Run& run, ReplyWriter& reply) { CountedTextBlock(run, reply, kInfoFileName); }

void MotdBlock(Run& run, ReplyWriter& reply) {
  if (run.config.MotdFileName.empty()) return;
  reply.Line("");
  CopyText(run, reply, run.config.MotdFileName, /*counted=*/false);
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
  bool akasOk = CheckAkaFile(run);
  bool routeOk = CheckRoutePatterns(run);
  return ok && registryOk && akasOk && routeOk;
}

}  // namespace zlx
