// Node addresses: parsing, text forms and the hex names of list and outbound files.
#include "core/address.h"

#include "core/text.h"

namespace zlx {

namespace {

// 1-based position of the first c in text, 0 when absent.
std::size_t Pos(std::string_view text, char c) {
  std::size_t p = text.find(c);
  return p == std::string_view::npos ? 0 : p + 1;
}

// Characters from 1-based position from up to (not including) to.
std::string_view Range(std::string_view text, std::size_t from, std::size_t to) {
  // Both guards matter: substr throws when its start is past the end, and a to not above from
  // would wrap the unsigned length. A to past the end is harmless, since substr cuts it short.
  if (from < 1 || to <= from || from > text.size() + 1) return {};
  return text.substr(from - 1, to - from);
}

// One part of a strictly read address: digits only, 0 to 32767.
AddressFault ReadStrictPart(std::string_view text, int16_t& value) {
  if (text.empty()) return AddressFault::Empty;
  // Tested before the digit check so that "-5" is told apart as negative; a lone "-" or "-5x"
  // falls through to NotDigit.
  if (text[0] == '-' && text.size() > 1 && text.find_first_not_of("0123456789", 1) == std::string_view::npos)
    return AddressFault::Negative;
  if (text.find_first_not_of("0123456789") != std::string_view::npos) return AddressFault::NotDigit;
  long number = 0;
  for (char c : text) {
    number = number * 10 + (c - '0');
    // Tested after each digit, so even a very long run of digits stops before number can overflow.
    // On a fault value keeps what it held.
    if (number > 32767) return AddressFault::Beyond;
  }
  value = static_cast<int16_t>(number);
  return AddressFault::None;
}

// Works in 16 bits: 16 to the power 3 is 4096, but to the power 4 it wraps to 0, which HexField
// has to allow for.
int IntPower(int base, int exponent) {
  int16_t result = 1;
  for (int i = 0; i < exponent; ++i) result = static_cast<int16_t>(result * base);
  return result;
}

}  // namespace

// Gives the same value as a default-built NodeAddress, one that HasNoNegativePart and CanNameList
// both refuse.
void ClearAddress(NodeAddress& a) { a = NodeAddress{-1, -1, -1, 0}; }

bool SameNode(const NodeAddress& a, const NodeAddress& b) {
  return a.Zone == b.Zone && a.Net == b.Net && a.Node == b.Node;
}

NodeAddress AddressInZone(const std::vector<NodeAddress>& akas, const NodeAddress& main, int16_t zone) {
  if (main.Zone == zone) return main;
  for (const NodeAddress& a : akas)
    if (a.Zone == zone) return a;
  return main;
}

// Cuts the text at 1-based separator positions. "2:5020/123.4" has c 2, s 7 and d 11, so the parts
// are characters 1, 3-6, 8-10 and the rest. Without a colon or slash that part is 0 and the next
// starts at the front: "5020/123" reads as 0:5020/123.
NodeAddress ParseAddress(std::string_view text) {
  std::size_t c = Pos(text, ':'), s = Pos(text, '/'), d = Pos(text, '.');
  NodeAddress a;
  if (d > 0) {
    a.Point = TextToInt(text.substr(d));
  } else {
    a.Point = 0;
    // One past the last character, because Range leaves its end position out.
    d = text.size() + 1;
  }
  a.Zone = c > 0 ? TextToInt(Range(text, 1, c)) : 0;
  a.Net = s > 0 ? TextToInt(Range(text, c + 1, s)) : 0;
  a.Node = TextToInt(Range(text, s + 1, d));
  return a;
}

std::string AddressText(const NodeAddress& a) {
  std::string text = NodeText(a);
  if (a.Point != 0) text += "." + IntText(a.Point);
  return text;
}

std::string NodeText(const NodeAddress& a) {
  return IntText(a.Zone) + ":" + IntText(a.Net) + "/" + IntText(a.Node);
}

bool ValidAddressText(std::string_view text) {
  if (text.size() > 13) return false;
  // Signed, since s - c is negative when the slash is missing or comes before the colon.
  long c = static_cast<long>(Pos(text, ':'));
  long s = static_cast<long>(Pos(text, '/'));
  long len = static_cast<long>(text.size());
  // What follows the slash, point and its dot included, has at most 5 characters. The separate
  // bounds add up to 14, so the limit of 13 above refuses some texts that pass here.
  return c >= 1 && c <= 4 && s - c >= 2 && s - c <= 5 && len - s >= 1 && len - s <= 5;
}

bool HasNoNegativePart(const NodeAddress& a) { return a.Zone >= 0 && a.Net >= 0 && a.Node >= 0; }

StrictAddress ReadStrictAddress(std::string_view text) {
  StrictAddress result;
  std::size_t colon = text.find(':'), slash = text.find('/');
  if (colon == std::string_view::npos || slash == std::string_view::npos || slash < colon) {
    result.Fault = AddressFault::Form;
    return result;
  }
  std::string_view rest = text.substr(slash + 1);
  std::size_t dot = rest.find('.');
  // Each entry points into result.Address, so the loop fills the address as it reads. A missing
  // dot supplies "0" for the point, while a dot with nothing after it leaves an empty part and is
  // a fault.
  struct Part {
    const char* Name;
    std::string_view Text;
    int16_t* Value;
  } parts[] = {{"zone", text.substr(0, colon), &result.Address.Zone},
               {"net", text.substr(colon + 1, slash - colon - 1), &result.Address.Net},
               {"node", rest.substr(0, dot), &result.Address.Node},
               {"point", dot == std::string_view::npos ? std::string_view("0") : rest.substr(dot + 1),
                &result.Address.Point}};
  // Stops at the first faulty part; the parts after it keep their defaults.
  for (const Part& part : parts) {
    result.Fault = ReadStrictPart(part.Text, *part.Value);
    if (result.Fault == AddressFault::None) continue;
    result.Part = part.Name;
    return result;
  }
  // Comes last so that a fault in a part is reported first. "1234:5/6" fails only here, with
  // Address already filled and Part empty, so callers must go by Fault.
  if (!ValidAddressText(text)) result.Fault = AddressFault::TooLong;
  return result;
}

std::optional<NodeAddress> ParseStrictAddress(std::string_view text) {
  StrictAddress read = ReadStrictAddress(text);
  if (read.Fault != AddressFault::None) return std::nullopt;
  return read.Address;
}

std::string StrictAddressProblem(std::string_view text) {
  StrictAddress read = ReadStrictAddress(text);
  const std::string part = read.Part;
  switch (read.Fault) {
    case AddressFault::None: return {};
    case AddressFault::Form: return "it is not of the form zone:net/node";
    case AddressFault::Empty: return "its " + part + " part is empty";
    case AddressFault::NotDigit: return "its " + part + " part holds a character that is no digit";
    case AddressFault::Negative: return "its " + part + " number is negative";
    case AddressFault::Beyond: return "its " + part + " number is beyond 32767";
    case AddressFault::TooLong: return "it is longer than an address may be (zone 3 digits, net 4, node and point 5)";
  }
  return {};
}

std::string RefusedLineText(std::string_view file, long number, std::string_view line, std::string_view reason) {
  return std::string(file) + " line " + IntText(number) + ": \"" + std::string(line) + "\" - " +
         std::string(reason) + ".";
}

std::string CompleteAddressText(std::string_view text, int16_t zone, int16_t net) {
  // Tries the fullest reading first. With zone 2 and net 5020, "5030/12" becomes 2:5030/12 and
  // "123" becomes 2:5020/123; an empty text fails all three tests.
  if (ValidAddressText(text)) return std::string(text);
  std::string withZone = IntText(zone) + ":" + std::string(text);
  if (ValidAddressText(withZone)) return withZone;
  std::string withNet = IntText(zone) + ":" + IntText(net) + "/" + std::string(text);
  if (ValidAddressText(withNet)) return withNet;
  return {};
}

std::string HexField(int value, int width) {
  if (value >= 9556) return std::string("   ").substr(0, static_cast<std::size_t>(width < 3 ? width : 3));
  std::string out;
  for (int e = width - 1; e >= 0; --e) {
    int place = IntPower(16, e);
    int digit = place != 0 ? value / place : 0;
    // Capped before the subtraction, so the excess carries into the next place: 595 in two places
    // is 37 sixteens, capped to 35, which leaves 35 and gives "ZZ".
    if (digit > 35) digit = 35;
    value -= place * digit;
    out.push_back(static_cast<char>(digit < 10 ? '0' + digit : 'A' + digit - 10));
  }
  return out;
}

// 2:5020/123 gives "02J9C07B": 5020 is 19*256 + 9*16 + 12, and 19 is written "J".
std::string MakeListName(const NodeAddress& a) {
  return HexField(a.Zone, 2) + HexField(a.Net, 3) + HexField(a.Node, 3);
}

int HexTextValue(std::string_view text) {
  int16_t value = 0;
  for (char c : text) {
    int digit = static_cast<unsigned char>(UpCaseChar(c)) - '0';
    // "A" stands 17 after "0" in ASCII, so taking off 7 makes it 10.
    if (digit > 9) digit -= 7;
    value = static_cast<int16_t>(value * 16 + digit);
  }
  return value;
}

NodeAddress ListNameToAddress(std::string_view name) {
  auto part = [&](std::size_t from, std::size_t len) {
    // A name too short for a field gives 0 instead of making substr throw.
    return from < name.size() ? HexTextValue(name.substr(from, len)) : 0;
  };
  return NodeAddress{static_cast<int16_t>(part(0, 2)), static_cast<int16_t>(part(2, 3)),
                     static_cast<int16_t>(part(5, 3)), 0};
}

bool CanNameList(const NodeAddress& a) {
  auto fits = [](int value, int most) { return value >= 0 && value <= most; };
  return fits(a.Zone, kMostListZone) && fits(a.Net, kMostListNetOrNode) && fits(a.Node, kMostListNetOrNode);
}

namespace {

// Lower-case hexadecimal digits, exactly `width` of them.
std::string LowerHex(unsigned value, int width) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(static_cast<std::size_t>(width), '0');
  for (int i = width - 1; i >= 0; --i, value >>= 4) out[static_cast<std::size_t>(i)] = kDigits[value & 15];
  return out;
}

// Passes through uint16_t so that -1 becomes 65535 and not the full width of unsigned.
unsigned Unsigned16(int16_t part) { return static_cast<uint16_t>(part); }

}  // namespace

std::string OutboundName(const NodeAddress& a) { return LowerHex(Unsigned16(a.Net), 4) + LowerHex(Unsigned16(a.Node), 4); }

std::string OutboundZoneExtension(const NodeAddress& a) {
  const unsigned zone = Unsigned16(a.Zone);
  // LowerHex keeps only the low digits, so zone 4097 (hex 1001) would otherwise share "001" with
  // zone 1.
  return zone <= 0xfff ? LowerHex(zone, 3) : std::string();
}

std::string OutboundDirectory(std::string_view outboundPath, int16_t ownZone, const NodeAddress& node) {
  // The extension joins the directory's own name: "out/" must give "out.00f", not "out/.00f". A
  // path that is a single separator is kept.
  while (outboundPath.size() > 1 && (outboundPath.back() == '\\' || outboundPath.back() == '/'))
    outboundPath.remove_suffix(1);
  std::string dir(outboundPath);
  if (node.Zone != ownZone) dir += "." + OutboundZoneExtension(node);
  return dir;
}

}  // namespace zlx
