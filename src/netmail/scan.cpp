// The netmail scan and the test of whether a stored message is a request to
// the server: by recipient name first, then by destination address.
#include "netmail/scan.h"

#include "core/text.h"
#include "netmail/message.h"

namespace zlx {

int MessageNumberOf(const std::string& fileName) {
  // Only the name n.msg itself counts: 12.old.msg or 012.msg are no message
  // 12, and counting them would report a message that is not there.
  std::size_t dot = fileName.find('.');
  if (dot == std::string::npos || UpperCase(fileName.substr(dot)) != ".MSG") return 0;
  std::string base = fileName.substr(0, dot);
  // At most five digits keeps the value within what std::stoi can convert, so it cannot throw
  // here; 99999 still passes this test and is turned into 0 by the range check below.
  if (base.empty() || base[0] == '0' || base.size() > 5 ||
      base.find_first_not_of("0123456789") != std::string::npos)
    return 0;
  int n = std::stoi(base);
  return n >= 1 && n <= 32767 ? n : 0;
}

NumberRange ScanNetmail(Disk& disk, const std::string& dir) {
  NumberRange range;
  bool any = false;
  for (const std::string& name : disk.ListFiles(dir, "msg")) {
    int n = MessageNumberOf(name);
    if (n == 0) continue;
    // The flag any is needed because Lowest starts at 0, which no n is below. The casts cannot
    // lose anything, as MessageNumberOf gives at most 32767.
    if (!any || n < range.Lowest) range.Lowest = static_cast<int16_t>(n);
    if (!any || n > range.Highest) range.Highest = static_cast<int16_t>(n);
    any = true;
  }
  return range;
}

bool IsServerName(const ServerConfig& config, const std::string& name) {
  std::string upper = UpperCase(name);
  // Only the first nine characters are compared, so "Zanderlox Server" counts too, while an alias
  // must equal the whole name apart from case.
  if (upper.compare(0, 9, "ZANDERLOX") == 0) return true;
  for (const std::string& alias : config.AliasList)
    if (upper == UpperCase(alias)) return true;
  return false;
}

bool MatchesAka(const std::vector<NodeAddress>& akas, int16_t zone, int16_t net, int16_t node) {
  for (const NodeAddress& a : akas)
    if (a.Zone == zone && a.Net == net && a.Node == node) return true;
  return false;
}

// Leaves the zone out of the comparison, unlike MatchesAka; IsForServer falls back on it when no
// full address has matched.
bool MatchesNetNode(const ServerConfig& config, const NodeAddress& address) {
  auto same = [&](const NodeAddress& a) { return a.Net == address.Net && a.Node == address.Node; };
  if (same(config.SystemAddress)) return true;
  for (const NodeAddress& a : config.AkaList)
    if (same(a)) return true;
  return false;
}

namespace {

bool IsServerAddress(const ServerConfig& c, const NodeAddress& dest) {
  return SameNode(dest, c.SystemAddress) || MatchesAka(c.AkaList, dest.Zone, dest.Net, dest.Node);
}

// Corrects the destination from the kludge lines at the start of the text.
void ReadDestinationKludges(InFile& in, NodeAddress& dest) {
  // Reads on from where in stands, so the caller must have consumed exactly the header first.
  MessageTextReader text(in);
  std::string line;
  for (bool end = false; !end;) {
    end = text.ReadMessageLine(line);
    if (line.empty() || line[0] != '\x01') return;
    std::string_view body = std::string_view(line).substr(1);
    if (body.substr(0, 6) == "MSGID:") {
      std::string word = ExtractWord(line, 2);
      // Drops a domain: "2:5020/1@fidonet" becomes "2:5020/1". Only its zone is used, net and node
      // stay as the header gave them, and the loop goes on, since an INTL line may still follow.
      word = word.substr(0, word.find('@'));
      if (ValidAddressText(word)) dest.Zone = ParseAddress(word).Zone;
    } else if (body.substr(0, 4) == "INTL") {
      // The first address on an INTL line is the destination, so it replaces zone, net and node
      // together and ends the search.
      NodeAddress intl = ParseAddress(ExtractWord(line, 2));
      dest = NodeAddress{intl.Zone, intl.Net, intl.Node, 0};
      return;
    }
  }
}

}  // namespace

// The recipient name must match before any address is looked at. The destination is then tried as
// the header gives it, after correction from the kludge lines, and last by net and node alone.
bool IsForServer(Run& run, const std::string& path) {
  InFile in(run.disk, path);
  std::string header = in.ReadBytes(kHeaderSize);
  if (header.size() < kHeaderSize) {
    run.Say("Message " + path + " is shorter than a message header; left in place.");
    return false;
  }
  MessageHeader h = DecodeHeader(header);
  if (!IsServerName(run.config, FieldText(h.ToName))) return false;
  NodeAddress dest{static_cast<int16_t>(h.DestZone), static_cast<int16_t>(h.DestNet),
                   static_cast<int16_t>(h.DestNode), 0};
  if (IsServerAddress(run.config, dest)) return true;
  ReadDestinationKludges(in, dest);
  if (IsServerAddress(run.config, dest)) return true;
  run.Log("Destination: " + AddressText(dest));
  return MatchesNetNode(run.config, dest);
}

}  // namespace zlx
