// Node addresses zone:net/node.point: their text forms, the well-formedness
// test for addresses typed by users, and the file names made from them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zlx {

struct NodeAddress {
  int16_t Zone = -1;
  int16_t Net = -1;
  int16_t Node = -1;
  int16_t Point = 0;  // 0 means no point
  bool operator==(const NodeAddress&) const = default;
};

void ClearAddress(NodeAddress& address);
// Zone, net and node equal; the point is ignored.
bool SameNode(const NodeAddress& a, const NodeAddress& b);
// The address among main and akas that is in zone: main when it is, else the
// first of akas in it, else main. The server answers from its own address in
// the requester's zone, and a node's list is shown under the node's there.
NodeAddress AddressInZone(const std::vector<NodeAddress>& akas, const NodeAddress& main, int16_t zone);
// Reads all four parts; never fails (faulty parts read as 0).
NodeAddress ParseAddress(std::string_view text);
// zone:net/node, followed by .point when the point is not 0.
std::string AddressText(const NodeAddress& address);
// zone:net/node, never with a point.
std::string NodeText(const NodeAddress& address);
// The form test every address from outside goes through: lengths and
// positions of ":" and "/" only.
bool ValidAddressText(std::string_view text);
// True when zone, net and node are all 0 or more: only such an address may
// name a file (a negative part would put "/" or "." into its hex field).
bool HasNoNegativePart(const NodeAddress& address);
// Why an address is refused by the strict reading that the sysop's own files
// and the server's own files go through.
enum class AddressFault { None, Form, Empty, NotDigit, Negative, Beyond, TooLong };
// An address read strictly: zone:net/node with an optional .point, every part
// digits only and from 0 to 32767 (what a message header holds), and the text
// within the lengths ValidAddressText allows, since every reader of an
// address text tests it with that. Part names the part at fault.
struct StrictAddress {
  NodeAddress Address;
  AddressFault Fault = AddressFault::None;
  const char* Part = "";
};
StrictAddress ReadStrictAddress(std::string_view text);
// The address when the strict reading takes the text; none otherwise.
std::optional<NodeAddress> ParseStrictAddress(std::string_view text);
// Why the strict reading refuses the text, as a phrase ("its node part is
// empty"); empty when it takes it.
std::string StrictAddressProblem(std::string_view text);
// The second line of a refusal in one of the sysop's files: the file, the
// line number, the whole line and the reason.
std::string RefusedLineText(std::string_view file, long number, std::string_view line, std::string_view reason);
// Turns a partial address (net/node or node) into a full one; empty when it cannot.
std::string CompleteAddressText(std::string_view text, int16_t zone, int16_t net);
// Fixed-width upper-case digits; values of 9556 and more give blanks.
std::string HexField(int value, int width);
// The eight-character name of a node's file list (zone 2, net 3, node 3 digits).
std::string MakeListName(const NodeAddress& address);
// The value of a text of hexadecimal digits ("G" gives 16 and so on; nothing is rejected).
int HexTextValue(std::string_view text);
// The node whose list this is: zone from characters 1-2, net 3-5, node 6-8; point 0.
NodeAddress ListNameToAddress(std::string_view listName);
// The largest parts a list name carries faithfully: each place of a field
// takes a digit up to "Z" (35), so two places reach 35*16+35 and three
// 35*256+35*16+35; names past "F" are not hexadecimal but read back the same.
constexpr int kMostListZone = 595;
constexpr int kMostListNetOrNode = 9555;
// True when MakeListName gives a name that reads back as this node.
bool CanNameList(const NodeAddress& address);
// The eight-character name of a node's outbound files in a BinkleyTerm-style
// outbound: net and node in four lower-case hexadecimal digits each, the
// 16-bit parts taken as unsigned (a header holds them so: -1 is ffff).
std::string OutboundName(const NodeAddress& address);
// The extension of the outbound directory of another zone: three lower-case
// hexadecimal digits ("00f"); empty when the zone is past fff.
std::string OutboundZoneExtension(const NodeAddress& address);
// The outbound directory the mailer looks in for a node: outboundPath itself
// (without a trailing separator) for the station's own zone, else with the
// node's zone as OutboundZoneExtension. The server and zanlist both write there.
std::string OutboundDirectory(std::string_view outboundPath, int16_t ownZone, const NodeAddress& node);

}  // namespace zlx
