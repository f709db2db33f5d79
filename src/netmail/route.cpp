// The route file: a first-match list of policy lines, each a command word and
// address patterns (ALL, zone:net/node, net/node, node, with "*" node ranges).
#include "netmail/route.h"

#include "core/text.h"
#include "netmail/message.h"

namespace zlx {

namespace {

struct Command {
  const char* Word;
  RouteCode Code;
};
const Command kCommands[] = {{"NORM", RouteCode::Norm},     {"MAILHOLD", RouteCode::MailHold},
                             {"REQHOLD", RouteCode::ReqHold}, {"NOTIFY", RouteCode::Notify},
                             {"NOTIFYMAILHOLD", RouteCode::NotifyMailHold}, {"BAR", RouteCode::Bar},
                             {"HOLD", RouteCode::Hold}};

bool PatternMatches(std::string word, const NodeAddress& address, int16_t& zone, int16_t& net) {
  if (UpperCase(word) == "ALL") return true;
  int stars = 0;
  std::size_t star = word.find('*');
  std::size_t slash = word.find('/');
  if (star != std::string::npos && (slash == std::string::npos || star > slash)) {
    for (char& c : word)
      if (c == '*') {
        c = '0';
        ++stars;
      }
  }
  if (word.find('/') == std::string::npos) word = IntText(net) + "/" + word;
  if (word.find(':') == std::string::npos) word = IntText(zone) + ":" + word;
  if (!ValidAddressText(word)) return false;
  NodeAddress pattern = ParseAddress(word);
  zone = pattern.Zone;
  net = pattern.Net;
  if (stars == 0) return word == AddressText(address);
  long span = 1;
  for (int i = 0; i < stars; ++i) span *= 10;
  return address.Zone == pattern.Zone && address.Net == pattern.Net &&
         address.Node >= pattern.Node && address.Node <= pattern.Node + span - 1;
}

// The command of a route line (comment already removed), or none, after the
// console line that names the word, when the word is no command.
const Command* LineCommand(Run& run, const std::string& line) {
  std::string word = UpperCase(ExtractWord(line, 1));
  for (const Command& c : kCommands)
    if (word == c.Word) return &c;
  run.Say("Bad command in route file - " + word + ".");
  return nullptr;
}

}  // namespace

bool RouteMatches(const std::string& line, const NodeAddress& address, int16_t zone, int16_t net) {
  for (int n = 2;; ++n) {
    std::string word = ExtractWord(line, n);
    if (word.empty()) return false;
    if (PatternMatches(word, address, zone, net)) return true;
  }
}

RouteCode RouteLookup(Run& run, const NodeAddress& address) {
  if (FileMissing(run.disk, kRouteFileName)) {
    run.Say("Creating route file...");
    OutFile out(run.disk, kRouteFileName);
    out.Line("NORM ALL");
    out.Close();
    return RouteCode::Norm;
  }
  TextReader reader(run.disk, kRouteFileName);
  std::string line;
  while (reader.ReadLine(line)) {
    StripComment(line);
    if (line.empty()) continue;
    const Command* command = LineCommand(run, line);
    if (!command) continue;
    const NodeAddress& system = run.config.SystemAddress;
    if (RouteMatches(line, address, system.Zone, system.Net)) return command->Code;
  }
  return RouteCode::Unlisted;
}

std::optional<RouteFileCheck> CheckRouteFile(Run& run) {
  if (FileMissing(run.disk, kRouteFileName)) return std::nullopt;
  RouteFileCheck result;
  TextReader reader(run.disk, kRouteFileName);
  std::string line;
  while (reader.ReadLine(line)) {
    StripComment(line);
    if (line.empty()) continue;
    if (LineCommand(run, line)) ++result.Rules;
    else ++result.BadLines;
  }
  return result;
}

std::string RoutePatternProblem(const std::string& word) {
  if (UpperCase(word) == "ALL") return {};
  std::string full = word;
  const std::size_t slash = word.find('/');
  const std::size_t nodeFrom = slash == std::string::npos ? 0 : slash + 1;
  if (std::size_t star = word.find('*'); star != std::string::npos) {
    if (star < nodeFrom) return "a \"*\" stands only in the node number";
    if (word.find_first_not_of('*', star) != std::string::npos) return "the \"*\" of a range stand at the end of its node number";
    if (word.find('.', nodeFrom) != std::string::npos) return "a range of nodes has no point";
    for (char& c : full)
      if (c == '*') c = '0';
  }
  // The zone and net a lookup puts in front take no part in the reading.
  if (full.find('/') == std::string::npos) full = "0/" + full;
  if (full.find(':') == std::string::npos) full = "0:" + full;
  return StrictAddressProblem(full);
}

bool CheckRoutePatterns(Run& run) {
  if (FileMissing(run.disk, kRouteFileName)) return true;
  const std::string name = UpperCase(kRouteFileName);
  bool ok = true;
  TextReader reader(run.disk, kRouteFileName);
  std::string line;
  for (long number = 1; reader.ReadLine(line); ++number) {
    StripComment(line);
    line = TrimRight(line);
    const std::string command = UpperCase(ExtractWord(line, 1));
    bool known = false;
    for (const Command& c : kCommands) known = known || command == c.Word;
    if (!known) continue;
    for (int n = 2;; ++n) {
      const std::string word = ExtractWord(line, n);
      if (word.empty()) break;
      std::string problem = RoutePatternProblem(word);
      if (problem.empty()) continue;
      run.Say("Bad address pattern in " + name + " - " + word);
      run.Say(RefusedLineText(name, number, line, problem));
      ok = false;
    }
  }
  return ok;
}

uint16_t RouteAttribute(RouteCode code) {
  // Tossers export only netmail marked Local (and not yet Sent); anything
  // else they take for mail received here and leave lying in the netmail
  // directory. So every message of the server is Local, and a hold route
  // adds Hold for pickup on top.
  switch (code) {
    case RouteCode::MailHold:
    case RouteCode::NotifyMailHold:
    case RouteCode::Hold:
      return kAttrLocal | kAttrHold;
    default:
      return kAttrLocal;
  }
}

}  // namespace zlx
