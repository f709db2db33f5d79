// The listing commands: which nodes, zones, magic filenames, sections and
// AKAs the server holds lists for, each written as one block of the reply.
#include "service/listings.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/text.h"
#include "filelists/aka.h"
#include "filelists/format.h"
#include "service/search/rules.h"

namespace zlx {

namespace {

constexpr const char* kUnresolvable = "Unresolvable node address - ";

// Blanks that bring a text of length used up to width; none when it is wider.
std::string Pad(std::size_t used, std::size_t width) {
  return used < width ? std::string(width - used, ' ') : std::string();
}

std::string ListPath(const Run& run, const std::string& listName, const char* extension) {
  return JoinPath(run.config.FileListPath, listName + extension);
}

// A partial address typed by a user (net/node or node) filled in from the
// requester's own zone and net; kept as typed when it cannot be completed.
std::string CompleteArgument(const InboundRequest& request, const std::string& argument) {
  std::string full = CompleteAddressText(argument, request.OrigAddress.Zone, request.OrigAddress.Net);
  return full.empty() ? argument : full;
}

// Where a node's list is, if the server has one for it.
struct LocatedList {
  enum Outcome { kFound, kNoList, kUnresolvable } Result;
  std::string Path;
  NodeAddress Primary;  // the node itself, or the main address its AKA belongs to
};

// Finds the list of node, under its own name or, when it is an AKA of
// another system, under that system's main address (looked up as akaText).
// An address with a negative part never names a file: its hex field would
// hold characters such as "/" and ".".
LocatedList LocateList(Run& run, const NodeAddress& node, const std::string& akaText, const char* extension) {
  if (!HasNoNegativePart(node)) return {LocatedList::kUnresolvable, {}, node};
  std::string path = ListPath(run, MakeListName(node), extension);
  if (!FileMissing(run.disk, path)) return {LocatedList::kFound, path, node};
  std::optional<NodeAddress> primary = FindAkaPrimary(run, akaText);
  if (!primary) return {LocatedList::kNoList, {}, node};
  if (!HasNoNegativePart(*primary)) return {LocatedList::kUnresolvable, {}, *primary};
  path = ListPath(run, MakeListName(*primary), extension);
  if (!FileMissing(run.disk, path)) return {LocatedList::kFound, path, *primary};
  return {LocatedList::kNoList, {}, node};
}

// Reads single bytes up to and including the first one equal to code; false
// when the list ends first.
bool SkipToCode(ListReader& list, int code) {
  for (int c = list.ReadCode(); c != kEndOfList; c = list.ReadCode())
    if (c == code) return true;
  return false;
}

// A block's counted lines follow the continuation rule as the copied results
// do: once the message holds more than the rule allows, it is continued (or
// the reply cut at MaxReply) between two lines of the block, so that a list
// of 100 000 sections or a request for every node's AKAs never makes one
// message of any size. A block stops reading once its reply is cut.
void CountLines(ReplyWriter& reply, int lines) {
  reply.Count(lines);
  reply.ApplyContinuationRule();
}

void CountedLine(ReplyWriter& reply, std::string_view text) {
  reply.Line(text);
  CountLines(reply, 1);
}

void SkipLine(ListReader& list) {
  list.ReadCode();
  list.NextLine();
}

// Collects the LineAka lines that follow, each put in front, so the last AKA
// line of the list comes first. code is that of the line at hand; afterwards
// the code of the first line that is no AKA has been read.
// Read in line order and turned round once: a list may carry any number of
// AKA lines, and putting each in front cost time in the square of them.
void ReadAkaLines(ListReader& list, int code, std::vector<NodeAddress>& akas) {
  const std::size_t first = akas.size();
  while (code == LineAka) {
    akas.push_back(ParseAddress(list.ReadRest()));
    code = list.ReadCode();
  }
  std::reverse(akas.begin() + static_cast<std::ptrdiff_t>(first), akas.end());
}

}  // namespace

NodeListing ReadNodeListing(ListReader& list, const std::string& listName, std::string date, int16_t requesterZone) {
  NodeListing node;
  node.Date = std::move(date);
  int code = list.ReadCode();
  while (code != LineAka && code != LineName && code != kEndOfList) {
    list.NextLine();
    code = list.ReadCode();
  }
  std::vector<NodeAddress> akas;
  ReadAkaLines(list, code, akas);
  node.Name = list.ReadRest();  // the LineName line, underscores kept
  node.Address = AddressText(AddressInZone(akas, ListNameToAddress(listName), requesterZone));
  node.AkaCount = static_cast<long>(akas.size());
  return node;
}

namespace {

// LISTNODES: one line per list on hand.
void WriteNodeLine(Run& run, ReplyWriter& reply, const std::string& listName, int16_t requesterZone) {
  const std::string path = ListPath(run, listName, ".asf");
  std::string date = FileDateText(run.disk, path);
  ListReader list(run.disk, path);
  const NodeListing node = ReadNodeListing(list, listName, std::move(date), requesterZone);
  CountedLine(reply, node.Address + Pad(node.Address.size(), 16) + node.Name.substr(0, 40) +
                         Pad(node.Name.size(), 41) + ListDateText(node.Date) + "  AKAs: " + IntText(node.AkaCount));
}

// ZONES: every zone that reads as a zone gets one more node for each address
// in it; an unknown zone is added to the list, as "Unknown", for the rest of
// the run. The addresses are tallied by zone first and the zone list changed
// once: a list may carry any number of AKA lines, and looking each up in a
// zone list that grows with them cost time in the square of their number.
class ZoneTally {
 public:
  void Add(int16_t zone) {
    auto [at, added] = index_.try_emplace(zone, counts_.size());
    if (added) counts_.push_back({zone, 0});
    ++counts_[at->second].second;
  }
  void Into(ZoneList& zones) const;

 private:
  std::unordered_map<int16_t, std::size_t> index_;
  std::vector<std::pair<int16_t, long>> counts_;  // in the order first met
};

// The place of a zone's text in the list, as AddZoneEntry orders it.
int ZoneOrder(const std::string& zoneText) {
  const int n = TextToInt(zoneText);
  return n == 0 ? 32767 : n;
}

void ZoneTally::Into(ZoneList& zones) const {
  std::unordered_map<int, std::vector<std::size_t>> entries;  // by the zone their text reads as
  for (std::size_t i = 0; i < zones.size(); ++i) entries[TextToInt(zones[i].ZoneText)].push_back(i);
  ZoneList unknown;  // in the order first met
  for (const auto& [zone, count] : counts_) {
    const auto known = entries.find(zone);
    if (known == entries.end()) {
      unknown.push_back(ZoneEntry{IntText(zone), "Unknown", count});
      continue;
    }
    for (std::size_t i : known->second) zones[i].NodeCount += count;
  }
  if (unknown.empty()) return;
  auto before = [](const ZoneEntry& a, const ZoneEntry& b) { return ZoneOrder(a.ZoneText) < ZoneOrder(b.ZoneText); };
  if (!std::is_sorted(zones.begin(), zones.end(), before)) {
    // Not as AddZoneEntry leaves it: each goes in its way.
    for (const ZoneEntry& e : unknown) {
      AddZoneEntry(zones, e.ZoneText, e.Description);
      for (ZoneEntry& z : zones)
        if (z.ZoneText == e.ZoneText && z.Description == e.Description && z.NodeCount == 0) z.NodeCount = e.NodeCount;
    }
    return;
  }
  // Each new entry goes after every entry not later than it, those added
  // before it included: a stable merge.
  std::stable_sort(unknown.begin(), unknown.end(), before);
  ZoneList merged;
  merged.reserve(zones.size() + unknown.size());
  std::merge(zones.begin(), zones.end(), unknown.begin(), unknown.end(), std::back_inserter(merged), before);
  zones = std::move(merged);
}

void CountListZones(ListReader& list, const std::string& listName, ZoneTally& tally) {
  const NodeAddress node = ListNameToAddress(listName);
  tally.Add(node.Zone);
  if (!SkipToCode(list, LineAddress)) return;
  list.ReadRest();
  // An AKA line that repeats the list's own address names no further node.
  while (list.ReadCode() == LineAka)
    if (NodeAddress aka = ParseAddress(list.ReadRest()); aka != node) tally.Add(aka.Zone);
}

std::string ZoneLine(const ZoneEntry& e) {
  const std::string count = IntText(e.NodeCount);
  return Pad(e.ZoneText.size(), 4) + e.ZoneText + "  " + e.Description + Pad(e.Description.size(), 21) +
         Pad(count.size(), 5) + count;
}

// LISTMAGIC: the node heading and the magic filenames of one list.
void WriteMagicNames(ListReader& list, ReplyWriter& reply) {
  for (int i = 0; i < 3; ++i) SkipLine(list);  // system, header, main address
  std::vector<NodeAddress> akas;
  ReadAkaLines(list, list.ReadCode(), akas);
  const std::string name = list.ReadRest();
  list.ReadCode();
  const std::string phone = list.ReadRest();
  CountedLine(reply, name + ", " + phone);
  bool any = false;
  while (!reply.IsCut() && list.ReadCode() == LineMagicName) {
    const std::string magic = UpperCase(list.ReadRest());
    list.ReadCode();  // the description's code is not looked at
    const std::string description = list.ReadRest();
    CountedLine(reply, magic + Pad(magic.size(), 11) + description);
    any = true;
  }
  if (!any) reply.Line("No Magic Filenames at this node");
}

// LISTSECTIONS: the node heading and the section names of one list.
void WriteSectionNames(ListReader& list, ReplyWriter& reply) {
  std::string name;
  if (SkipToCode(list, LineName)) name = list.ReadRest();
  list.ReadCode();
  const std::string phone = list.ReadRest();
  CountedLine(reply, name + ", " + phone);
  bool any = false;
  for (int code = list.ReadCode(); code != kEndOfList && !reply.IsCut(); code = list.ReadCode()) {
    const std::string text = list.ReadRest();
    if (code != LineSection) continue;
    CountedLine(reply, "     " + text);
    any = true;
  }
  if (!any) reply.Line("No File Sections at this node");
}

// The body of LISTMAGIC and LISTSECTIONS for the address asked: the list's
// contents through write, or why there are none.
void WriteOneNodeListing(Run& run, ReplyWriter& reply, const std::string& asked, const std::string& akaText,
                         void (*write)(ListReader&, ReplyWriter&)) {
  LocatedList found{LocatedList::kUnresolvable, {}, {}};
  if (ValidAddressText(asked)) found = LocateList(run, ParseAddress(asked), akaText, ".asf");
  if (found.Result == LocatedList::kUnresolvable) {
    reply.Line(kUnresolvable + asked);
  } else if (found.Result == LocatedList::kNoList) {
    reply.Line("No file lists for " + asked + " at this site.");
  } else {
    ListReader list(run.disk, found.Path);
    write(list, reply);
  }
}

// "AKAs: " and the addresses separated by ", ", ended by "." ("none." for
// none). A node with many AKAs has them over several lines of at most
// kMaxText bytes, each but the last ending in "," and the next one indented
// under the first address; every line past the first is counted.
void WriteAkaLines(ReplyWriter& reply, const std::vector<NodeAddress>& akas) {
  static constexpr std::string_view kHead = "AKAs: ";
  std::string line(kHead);
  bool first = true;
  auto put = [&] {
    reply.Line(line);
    if (!first) CountLines(reply, 1);
    first = false;
  };
  if (akas.empty()) line += "none.";
  for (std::size_t i = 0; i < akas.size() && !reply.IsCut(); ++i) {
    const std::string text = AddressText(akas[i]) + (i + 1 < akas.size() ? "," : ".");
    if (line.size() > kHead.size() && line.size() + 1 + text.size() > kMaxText) {
      put();
      line.assign(kHead.size(), ' ');
    } else if (line.size() > kHead.size()) {
      line += ' ';
    }
    line += text;
  }
  put();
}

// LISTAKA: name, main address and AKAs of a node whose list was found.
void WriteNodeAkaList(ListReader& list, ReplyWriter& reply, const NodeAddress& primary) {
  std::vector<NodeAddress> akas;
  if (SkipToCode(list, LineAddress)) {
    list.ReadRest();
    ReadAkaLines(list, list.ReadCode(), akas);
  }
  const std::string name = list.ReadRest();
  reply.Line(name);
  reply.Line("Primary Address: " + AddressText(primary));
  WriteAkaLines(reply, akas);
}

void WriteAkaUnresolvable(ReplyWriter& reply, const std::string& addressText) {
  reply.Line(kUnresolvable + addressText);
  reply.Line("");
}

// The per-node part of LISTAKA for a node that was looked up without fault.
void WriteAkaLookup(Run& run, ReplyWriter& reply, const LocatedList& found) {
  if (found.Result == LocatedList::kFound) {
    ListReader list(run.disk, found.Path);
    WriteNodeAkaList(list, reply, found.Primary);
  } else {
    reply.Line("Node does not have file list here.");
    reply.Line("");
  }
}

}  // namespace

void ListNodesBlock(Run& run, ReplyWriter& reply, const InboundRequest& request,
                    const FileListCatalogue& catalogue) {
  CountedLine(reply, ">>> Nodes with file lists at this location:");
  for (const std::string& listName : catalogue) {
    if (reply.IsCut()) return;
    WriteNodeLine(run, reply, listName, request.OrigAddress.Zone);
  }
  reply.Line("");
  reply.Count(1);
}

void CountZones(Disk& disk, const std::string& listDir, const FileListCatalogue& catalogue, ZoneList& zones) {
  for (ZoneEntry& e : zones) e.NodeCount = 0;
  ZoneTally tally;
  for (const std::string& listName : catalogue) {
    ListReader list(disk, JoinPath(listDir, listName + ".asf"));
    CountListZones(list, listName, tally);
  }
  tally.Into(zones);
}

void ZonesBlock(Run& run, ReplyWriter& reply, const FileListCatalogue& catalogue) {
  reply.Line(">>> List of zones with file listings at this location:");
  reply.Line("ZONE  ZONE DESCRIPTION     NODES");
  reply.Count(2);
  CountZones(run.disk, run.config.FileListPath, catalogue, run.zones);
  for (const ZoneEntry& e : run.zones) {
    if (reply.IsCut()) break;
    CountedLine(reply, ZoneLine(e));
  }
  reply.Line("");
}

void ListMagicBlock(Run& run, ReplyWriter& reply, const InboundRequest& request, const std::string& argument) {
  const std::string asked = CompleteArgument(request, argument);
  reply.Line(">>> List of Magic Filenames at " + asked + ":");
  reply.Line("");
  // The AKA file is searched for the address as it reads, point included.
  WriteOneNodeListing(run, reply, asked, AddressText(ParseAddress(asked)), WriteMagicNames);
  reply.Line("");
  reply.Line("");
}

void ListSectionsBlock(Run& run, ReplyWriter& reply, const InboundRequest& request,
                       const std::string& argument) {
  const std::string asked = CompleteArgument(request, argument);
  reply.Line(">>> List of File Sections at " + asked + ":");
  reply.Line("");
  reply.Count(2);
  // The AKA file is searched for the address text as the requester gave it.
  WriteOneNodeListing(run, reply, asked, asked, WriteSectionNames);
  reply.Line("");
  reply.Line("");
  reply.Count(2);
}

void ListAkaBlock(Run& run, ReplyWriter& reply, const InboundRequest& request,
                  const FileListCatalogue& catalogue, const std::string& argument) {
  if (argument.empty()) {
    reply.Line(">>> AKA list for all nodes:");
    reply.Line("");
    CountLines(reply, 2);
    for (const std::string& listName : catalogue) {
      if (reply.IsCut()) return;
      const NodeAddress node = ListNameToAddress(listName);
      LocatedList found = LocateList(run, node, AddressText(node), ".ASF");
      if (found.Result == LocatedList::kUnresolvable)
        WriteAkaUnresolvable(reply, AddressText(node));
      else
        WriteAkaLookup(run, reply, found);
      reply.Line("");
      CountLines(reply, 4);
    }
    return;
  }
  const std::string asked = CompleteArgument(request, argument);
  reply.Line(">>> AKA list for: " + asked);
  reply.Line("");
  reply.Count(2);
  const NodeAddress node = ParseAddress(asked);
  LocatedList found{LocatedList::kUnresolvable, {}, node};
  if (ValidAddressText(asked)) found = LocateList(run, node, AddressText(node), ".ASF");
  if (found.Result == LocatedList::kUnresolvable) {
    WriteAkaUnresolvable(reply, AddressText(node));
    reply.Count(2);
  } else {
    WriteAkaLookup(run, reply, found);
  }
  reply.Line("");
  reply.Count(4);
}

}  // namespace zlx
