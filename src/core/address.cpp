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
  if (from < 1 || to <= from || from > text.size() + 1) return {};
  return text.substr(from - 1, to - from);
}

int IntPower(int base, int exponent) {
  int16_t result = 1;
  for (int i = 0; i < exponent; ++i) result = static_cast<int16_t>(result * base);
  return result;
}

}  // namespace

void ClearAddress(NodeAddress& a) { a = NodeAddress{-1, -1, -1, 0}; }

bool SameNode(const NodeAddress& a, const NodeAddress& b) {
  return a.Zone == b.Zone && a.Net == b.Net && a.Node == b.Node;
}

NodeAddress ParseAddress(std::string_view text) {
  std::size_t c = Pos(text, ':'), s = Pos(text, '/'), d = Pos(text, '.');
  NodeAddress a;
  if (d > 0) {
    a.Point = TextToInt(text.substr(d));
  } else {
    a.Point = 0;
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
  long c = static_cast<long>(Pos(text, ':'));
  long s = static_cast<long>(Pos(text, '/'));
  long len = static_cast<long>(text.size());
  return c >= 1 && c <= 4 && s - c >= 2 && s - c <= 5 && len - s >= 1 && len - s <= 5;
}

bool HasNoNegativePart(const NodeAddress& a) { return a.Zone >= 0 && a.Net >= 0 && a.Node >= 0; }

std::string CompleteAddressText(std::string_view text, int16_t zone, int16_t net) {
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
    if (digit > 35) digit = 35;
    value -= place * digit;
    out.push_back(static_cast<char>(digit < 10 ? '0' + digit : 'A' + digit - 10));
  }
  return out;
}

std::string MakeListName(const NodeAddress& a) {
  return HexField(a.Zone, 2) + HexField(a.Net, 3) + HexField(a.Node, 3);
}

int HexTextValue(std::string_view text) {
  int16_t value = 0;
  for (char c : text) {
    int digit = static_cast<unsigned char>(UpCaseChar(c)) - '0';
    if (digit > 9) digit -= 7;
    value = static_cast<int16_t>(value * 16 + digit);
  }
  return value;
}

NodeAddress ListNameToAddress(std::string_view name) {
  auto part = [&](std::size_t from, std::size_t len) {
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

unsigned Unsigned16(int16_t part) { return static_cast<uint16_t>(part); }

}  // namespace

std::string OutboundName(const NodeAddress& a) { return LowerHex(Unsigned16(a.Net), 4) + LowerHex(Unsigned16(a.Node), 4); }

std::string OutboundZoneExtension(const NodeAddress& a) {
  const unsigned zone = Unsigned16(a.Zone);
  return zone <= 0xfff ? LowerHex(zone, 3) : std::string();
}

}  // namespace zlx
