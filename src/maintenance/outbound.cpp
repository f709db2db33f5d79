// Outbound file requests. A Unix mailer of the binkd kind writes and expects
// its outbound names in lower case, so flow and request files and the zone
// directory extension are formed in lower case; a file left by a DOS-era tool
// in upper case is found by the platform layer's case-blind names and reused.
#include "maintenance/outbound.h"

#include "core/busyflag.h"
#include "core/dates.h"
#include "core/text.h"
#include "maintenance/deferred.h"
#include "netmail/message.h"
#include "netmail/reply.h"
#include "netmail/route.h"

namespace zlx {

namespace {

// Day number of the list file's date, 0 when the list cannot be opened.
int ListDayNumber(Run& run, const std::string& path) {
  try {
    run.disk.OpenRead(path);
  } catch (const DosError&) {
    return 0;
  }
  std::string date = FileDateText(run.disk, path);
  return date.size() == 6 ? FileDateDayNumber(date) : 0;
}

// What a request file already holds: whether it names the list (in any
// case), and whether its last line has no line end.
struct RequestFileState {
  bool NamesList = false;
  bool LastLineOpen = false;
};

RequestFileState ReadRequestFile(Run& run, const std::string& path, const std::string& listFile) {
  RequestFileState state;
  InFile in(run.disk, path);
  int last = -1;
  for (int c = in.Get(); c >= 0; c = in.Get()) last = c;
  state.LastLineOpen = last >= 0 && last != '\n' && last != '\r';
  TextReader reader(run.disk, path);
  std::string line;
  while (!state.NamesList && reader.ReadLine(line))
    state.NamesList = UpperCase(ExtractWord(line, 1)) == UpperCase(listFile);
  return state;
}

// The flow file (created empty, left alone when present) and one request
// line naming the list, unless the request file names it already (a request
// made again after a run that died on the way). False when another program
// keeps the busy flag of `from`, whose path is then given in heldFlag.
bool WriteOutboundFiles(Run& run, const std::string& listFile, const NodeAddress& from, std::string& heldFlag) {
  std::string dir = OutboundDirectory(run.config.OutboundPath, run.config.SystemAddress.Zone, from);
  if (!run.disk.IsDirectory(dir)) {
    run.disk.MakeDirectory(dir);
    run.disk.Flush(DirectoryOf(dir));
  }
  std::string base = JoinPath(dir, OutboundName(from));
  BusyFlag flag(run, base);
  if (!flag.Taken()) {
    heldFlag = flag.Path();
    return false;
  }
  std::string flow = base + ".flo";
  // Created only when no flow file is there, in one step: a tool that does
  // not honour the busy flag may be writing one at this moment, and it must
  // not be emptied.
  if (FileMissing(run.disk, flow)) run.disk.CreateNew(flow);
  std::string req = base + ".req";
  bool exists = !FileMissing(run.disk, req);
  RequestFileState state = exists ? ReadRequestFile(run, req, listFile) : RequestFileState{};
  if (!state.NamesList) {
    OutFile out(run.disk, req, exists);
    if (state.LastLineOpen) out.Write("\r\n");  // never glue a name onto another tool's last line
    out.Line(listFile);
    out.Close();
  }
  // On the medium before the "File Request." netmail that tells of them
  // counts, and the flag's removal with them: a flag that outlived a power
  // cut would hold the node's outbound against the mailer for hours.
  run.disk.Flush(req);
  flag.Release();
  run.disk.Flush(dir);
  return true;
}

}  // namespace

RequestOutcome RequestFileList(Run& run, const NodeAddress& node, const NodeAddress& from) {
  if (!HasNoNegativePart(node) || !HasNoNegativePart(from)) {
    run.Say("No file request of the list of " + AddressText(node) + " from " + AddressText(from) +
            " - bad address.");
    return RequestOutcome::Refused;
  }
  if (!CanNameList(node)) {
    run.Say("No file request of the list of " + AddressText(node) + " - no list name can be formed for it.");
    return RequestOutcome::Refused;
  }
  if (from.Zone != run.config.SystemAddress.Zone && OutboundZoneExtension(from).empty()) {
    run.Say("No file request of the list of " + AddressText(node) + " from " + AddressText(from) +
            " - zone " + IntText(from.Zone) + " has no outbound directory name.");
    return RequestOutcome::Refused;
  }
  std::string listFile = MakeListName(node) + ".asf";
  int listDay = ListDayNumber(run, JoinPath(run.config.FileListPath, listFile));
  if (TodayNumber(run.Now()) - listDay <= kFreshListDays) return RequestOutcome::NotNeeded;

  if (run.config.Mailer != MailerKind::FrontDoor) {
    if (run.config.OutboundPath.empty()) {
      run.Say("Outbound path undefined - no request file for " + listFile + " from " +
              AddressText(from) + ".");
    } else if (std::string flag; !WriteOutboundFiles(run, listFile, from, flag)) {
      DeferRequest(run, DeferredRequest{node, from});
      std::string line = "Busy flag " + flag + " held - request of " + listFile + " from " + AddressText(from) +
                         " kept for the next run.";
      run.Say(line);
      run.Log(line);
      return RequestOutcome::Deferred;
    }
  }
  WriteFileRequestMessage(run, node, from, run.NextMessageNumber());
  run.Log("Requested " + listFile + " from " + AddressText(from));
  return RequestOutcome::Made;
}

void WriteFileRequestMessage(Run& run, const NodeAddress& node, const NodeAddress& from, int16_t number) {
  const bool frontDoor = run.config.Mailer == MailerKind::FrontDoor;
  NodeAddress orig = OriginFor(run, from);
  MessageHeader h = AddressedHeader(run.Now(), from, orig);
  h.FromName = kServerFromName;
  h.ToName = "Sysop";
  h.Subject = frontDoor ? MakeListName(node) + ".asf" : "File Request.";
  // Local, or a tosser would never send it on; held where file requests to
  // the node are held.
  h.Attribute = kAttrLocal;
  if (run.config.KillSent) h.Attribute |= kAttrKillSent;
  RouteCode route = RouteLookup(run, from);
  if (route == RouteCode::ReqHold || route == RouteCode::Hold) h.Attribute |= kAttrHold;
  if (frontDoor) h.Attribute |= kAttrFileRequest;

  MessageWriter msg(run, number, h);
  WriteKludges(msg, from, orig, 0);
  msg.Line("This is a request for the ZanList file list of " + AddressText(node) + ".");
  msg.Line("Ensure that it is available for file request.");
  msg.Line("");
  msg.Line("If this file request fails, you can send the file directly to the server's address.");
  msg.Line("");
  msg.WriteClosingLines(orig);
}

}  // namespace zlx
