// The registry file and the REGISTER command. The registry is only ever
// appended to; the sysop edits it by hand, so a line of his that lacks its
// line end, or a Ctrl-Z his editor left at the end, must not swallow the
// line a registration adds.
#include "service/registry.h"

#include "core/address.h"
#include "core/text.h"
#include "maintenance/outbound.h"
#include "netmail/route.h"

namespace zlx {

namespace {

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// True when some registry line's first word is the node's text.
bool IsRegistered(Run& run, const std::string& nodeText) {
  if (FileMissing(run.disk, kRegistryFileName)) return false;
  TextReader reader(run.disk, kRegistryFileName);
  std::string line;
  while (reader.ReadLine(line))
    if (ExtractWord(line, 1) == nodeText) return true;
  return false;
}

// Appends one line. When the file ends in a Ctrl-Z or without a line end,
// it is rewritten aside instead: the text before the Ctrl-Z, a line end, the
// new line.
void AppendRegistryLine(Run& run, const std::string& line) {
  std::string old;
  if (!FileMissing(run.disk, kRegistryFileName)) {
    InFile in(run.disk, kRegistryFileName);
    for (int c = in.Get(); c >= 0; c = in.Get()) old.push_back(static_cast<char>(c));
  }
  std::size_t eof = old.find('\x1a');
  bool endsClean = old.empty() || old.back() == '\n' || old.back() == '\r';
  if (eof == std::string::npos && endsClean) {
    OutFile out(run.disk, kRegistryFileName, /*append=*/true);
    out.Line(line);
    out.Close();
    return;
  }
  if (eof != std::string::npos) old.resize(eof);
  if (!old.empty() && old.back() != '\n' && old.back() != '\r') old += "\r\n";
  AsideFile file(run.disk, kRegistryFileName, kRegistryTempName);
  file.Out().Write(old);
  file.Out().Line(line);
  file.Commit();
}

// A barred node is refused only as the node a list would be requested from:
// a barred sender never gets this far.
bool RefusesFileRequests(RouteCode code, bool forwarding) {
  return code == kNotify || code == kNotifyMailHold || (forwarding && code == kBar);
}

}  // namespace

bool NumericAddressText(std::string_view text) {
  if (!ValidAddressText(text)) return false;
  std::size_t colon = text.find(':'), slash = text.find('/');
  if (colon == std::string_view::npos || slash == std::string_view::npos || slash < colon) return false;
  std::string_view zone = text.substr(0, colon);
  std::string_view net = text.substr(colon + 1, slash - colon - 1);
  std::string_view rest = text.substr(slash + 1);
  std::size_t dot = rest.find('.');
  std::string_view node = rest.substr(0, dot);
  if (dot != std::string_view::npos && !AllDigits(rest.substr(dot + 1))) return false;
  return AllDigits(zone) && AllDigits(net) && AllDigits(node);
}

bool CreateRegistryIfMissing(Run& run) {
  if (!FileMissing(run.disk, kRegistryFileName)) return false;
  OutFile(run.disk, kRegistryFileName).Close();
  return true;
}

void RegisterBlock(Run& run, ReplyWriter& reply, const InboundRequest& request, const std::string& argument) {
  const NodeAddress& sender = request.OrigAddress;
  const std::string senderText = AddressText(sender);
  reply.Line(">>> Register request results:");
  // A forwarding address, or a sender address from a damaged header, that
  // is no plain node would make nonsense of the outbound and list names.
  bool badArgument = !argument.empty() && !NumericAddressText(argument);
  if (badArgument || !PlainNode(sender)) {
    reply.Line("Invalid forwarding address: " + (badArgument ? argument : senderText));
    reply.Line("");
    return;
  }
  if (sender.Point > 0) {
    reply.Line("Points can not register with Zanderlox.");
    reply.Line("Your system must be listed in the nodelist.");
    reply.Line("");
    return;
  }
  if (IsRegistered(run, senderText)) {
    reply.Line("Node " + senderText + " is already registered here.");
    reply.Line("");
    reply.Count(2);
    return;
  }
  const NodeAddress from = argument.empty() ? sender : ParseAddress(argument);
  const std::string fromText = argument.empty() ? senderText : argument;
  bool refused = (!argument.empty() && RefusesFileRequests(RouteLookup(run, from), true)) ||
                 RefusesFileRequests(RouteLookup(run, sender), false);
  if (refused) {
    reply.Line("This server has been configured not to make any file requests from " + fromText + ".");
    reply.Line("Please choose another node to route your file list to.");
    reply.Line("");
    reply.Count(4);
    return;
  }
  AppendRegistryLine(run, senderText + " " + fromText);
  RequestFileList(run, sender, from);
  reply.Line("Node " + senderText + " is now registered.");
  reply.Line("Zanderlox compliant file list has now been requested.");
  reply.Line("File lists will be requested from " + fromText + ".");
  reply.Line("");
  reply.Count(4);
  if (RouteLookup(run, from) == kReqHold) {
    reply.Line("This server has been configured to put all file requests to " + fromText +
               " on hold.  Please be sure to have this system polled once a month.");
    reply.Line("");
    reply.Count(3);
  }
  run.Log("Added node " + senderText + " to registry.");
}

bool CheckRegistryFile(Run& run) {
  if (CreateRegistryIfMissing(run)) return true;
  const std::string name = UpperCase(kRegistryFileName);
  bool ok = true;
  TextReader reader(run.disk, kRegistryFileName);
  std::string line;
  while (reader.ReadLine(line)) {
    for (int n = 1; n <= 2; ++n) {
      std::string word = ExtractWord(line, n);
      if (ValidAddressText(word)) continue;
      run.Say("Bad address in " + name + " - " + word);
      ok = false;
    }
    if (!ExtractWord(line, 3).empty()) {
      run.Say("Line too long in " + name + " - " + line);
      ok = false;
    }
  }
  return ok;
}

}  // namespace zlx
