// Node addresses: form test, parsing, text forms, completion and hex names.
#include "core/address.h"

#include <gtest/gtest.h>

namespace zlx {
namespace {

// Fixes the exact results of the address functions with tables of inputs, including odd ones.
// ValidAddressText judges only the form, ParseAddress makes four numbers of whatever it gets, and
// the other functions turn addresses into text, complete partial ones or convert to and from
// hexadecimal file names. Each test stands alone and calls the functions directly, without files
// or shared state.
TEST(ValidAddressText, PositionsAndLengths) {
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {
      {"1:2/3", true},          {"2:2500/100.5", true},  {"123:1234/12345", false},
      {":2/3", true},           {"1:12345/1", false},    {"1:2/", false},
      {"1/2:3", false},         {"a:b/c", true},         {"ALL", false},
      {"*", false},             {"396/1", false},        {"5", false},
      {"1:2/3.4", true},        {"1234:1/1", false},     {"", false},
      {"1:/3", false},          {"\xc6:2/3", true},      {"1:2/123456", false},
      // No byte of the parts is refused, the values 198 to 207 included.
      {"1:\xcf/3", true},       {"1:2/3\xc9", true},     {"\xc6\xcf:\xca/\xcb", true},
      {"123:1234/1234", true},  {"1:2:3/4", true},       {"1:2/3/4", true},
      {"1:23456/7", false},     {"1:2", false},          {"12345:1/1", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ValidAddressText(c.text), c.valid) << c.text;
}

TEST(ParseAddress, FourParts) {
  // Text that is no number gives 0, so "a:b/c" parses to all zeros. A "$" marks hexadecimal: "$10"
  // is 16. Values wrap at 16 bits: 70000 - 65536 = 4464. In "2:3/4.5.6" the point text is "5.6",
  // no whole number, so the point is 0.
  struct Case {
    const char* text;
    NodeAddress address;
  } cases[] = {
      {"1:2/3", {1, 2, 3, 0}},      {"2:2500/100.5", {2, 2500, 100, 5}},
      {":2/3", {0, 2, 3, 0}},       {"a:b/c", {0, 0, 0, 0}},
      {"396/1", {0, 396, 1, 0}},    {"7", {0, 0, 7, 0}},
      {"1:2/3.x", {1, 2, 3, 0}},    {"$10:$20/$30", {16, 32, 48, 0}},
      {"-1:-2/-3", {-1, -2, -3, 0}}, {"5.2", {0, 0, 5, 2}},
      {"1:2", {1, 0, 0, 0}},        {"2:3/4.5.6", {2, 3, 4, 0}},
      {" 1: 2/ 3. 4", {1, 2, 3, 4}}, {"1:70000/3", {1, 4464, 3, 0}},
      {"", {0, 0, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseAddress(c.text), c.address) << c.text;
}

// The strict reading of the sysop's own addresses and of the server's own
// files: each fault with the part it names; the texts that the lenient
// reading takes (and reads as other nodes) are the ones that matter.
TEST(ReadStrictAddress, TakesOnlyWholeNumbersInRange) {
  using F = AddressFault;
  struct Case {
    const char* text;
    F fault;
    const char* part;
    NodeAddress address;
  } cases[] = {
      {"2:5020/99", F::None, "", {2, 5020, 99, 0}},
      {"2:2500/100.5", F::None, "", {2, 2500, 100, 5}},
      {"1:0234/05", F::None, "", {1, 234, 5, 0}},
      {"0:0/0", F::None, "", {0, 0, 0, 0}},
      {"1:2/32767", F::None, "", {1, 2, 32767, 0}},
      {"2:5020/99x", F::NotDigit, "node", {}},
      {"2:50x0/1", F::NotDigit, "net", {}},
      {"a:b/c", F::NotDigit, "zone", {}},
      {"1:2/3.x", F::NotDigit, "point", {}},
      {"1:2/3/4", F::NotDigit, "node", {}},
      {"1:+5/3", F::NotDigit, "net", {}},
      {" 1:2/3", F::NotDigit, "zone", {}},
      {"2:5020/-1", F::Negative, "node", {}},
      {"-1:5/3", F::Negative, "zone", {}},
      {"1:5/3.-1234", F::Negative, "point", {}},
      {"2:5020/70000", F::Beyond, "node", {}},
      {"1:1/65535", F::Beyond, "node", {}},
      {"1:2/3.40000", F::Beyond, "point", {}},
      {":2/3", F::Empty, "zone", {}},
      {"1:/3", F::Empty, "net", {}},
      {"1:2/", F::Empty, "node", {}},
      {"1:105/0.", F::Empty, "point", {}},
      {"1000:1/1", F::TooLong, "", {}},
      {"1:23456/7", F::TooLong, "", {}},
      {"123:1234/12345", F::TooLong, "", {}},
      {"HOST", F::Form, "", {}},
      {"396/1", F::Form, "", {}},
      {"1/2:3", F::Form, "", {}},
      {"", F::Form, "", {}},
  };
  for (const Case& c : cases) {
    StrictAddress read = ReadStrictAddress(c.text);
    EXPECT_EQ(read.Fault, c.fault) << c.text;
    EXPECT_STREQ(read.Part, c.part) << c.text;
    if (c.fault == F::None) {
      EXPECT_EQ(read.Address, c.address) << c.text;
    }
    EXPECT_EQ(ParseStrictAddress(c.text).has_value(), c.fault == F::None) << c.text;
    EXPECT_EQ(StrictAddressProblem(c.text).empty(), c.fault == F::None) << c.text;
  }
}

TEST(StrictAddressProblem, NamesThePartAndTheFault) {
  EXPECT_EQ(StrictAddressProblem("2:5020/99x"), "its node part holds a character that is no digit");
  EXPECT_EQ(StrictAddressProblem("2:5020/-1"), "its node number is negative");
  EXPECT_EQ(StrictAddressProblem("2:5020/70000"), "its node number is beyond 32767");
  EXPECT_EQ(StrictAddressProblem("1:/3"), "its net part is empty");
  EXPECT_EQ(StrictAddressProblem("HOST"), "it is not of the form zone:net/node");
  EXPECT_EQ(RefusedLineText("zandrlox.cfg", 3, "NODE 2:5020/-1", "its node number is negative"),
            "zandrlox.cfg line 3: \"NODE 2:5020/-1\" - its node number is negative.");
}

TEST(AddressText, PointOnlyWhenSet) {
  EXPECT_EQ(AddressText({2, 250, 10, 0}), "2:250/10");
  EXPECT_EQ(AddressText({2, 250, 10, 3}), "2:250/10.3");
  NodeAddress cleared;
  ClearAddress(cleared);
  EXPECT_EQ(AddressText(cleared), "-1:-1/-1");
  // The point is left out of the comparison, the zone is not.
  EXPECT_TRUE(SameNode({1, 2, 3, 4}, {1, 2, 3, 0}));
  EXPECT_FALSE(SameNode({1, 2, 3, 0}, {2, 2, 3, 0}));
}

TEST(CompleteAddressText, PartialAddresses) {
  EXPECT_EQ(CompleteAddressText("5", 1, 234), "1:234/5");
  EXPECT_EQ(CompleteAddressText("123/4", 1, 234), "1:123/4");
  EXPECT_EQ(CompleteAddressText("2:3/4", 1, 234), "2:3/4");
  EXPECT_EQ(CompleteAddressText("", 1, 234), "");
  EXPECT_EQ(CompleteAddressText("HOST", 1, 234), "1:234/HOST");
  // The six-digit node is too long for the form, so the result is empty and not a malformed
  // address.
  EXPECT_EQ(CompleteAddressText("123456", 1, 234), "");
}

TEST(HexField, Widths) {
  // Each digit can run past F up to Z, which is 35. Three digits thus reach 35*256 + 35*16 + 35 =
  // 9555, and 4096 is "G00". From 9556 on the field is blank, with three blanks even for width 4.
  struct Case {
    int value, width;
    const char* text;
  } cases[] = {
      {234, 3, "0EA"}, {9555, 3, "ZZZ"}, {9556, 4, "   "}, {9556, 2, "  "}, {0, 2, "00"},
      {16, 1, "G"},    {255, 2, "FF"},   {4096, 3, "G00"}, {1, 4, "0001"},
  };
  for (const Case& c : cases) EXPECT_EQ(HexField(c.value, c.width), c.text) << c.value << "/" << c.width;
}

// Main when it is in the zone, else the first AKA there (a point kept), else
// main; the result is the address itself, never its text read back.
TEST(AddressInZone, OwnZoneThenFirstAkaInZoneThenMain) {
  const std::vector<NodeAddress> akas = {{2, 250, 5, 0}, {2, 250, 6, 0}, {3, 1, 1, 2}, {1, 9, 9, 0}};
  const NodeAddress main{1, 396, 1, 0};
  const std::pair<int16_t, NodeAddress> cases[] = {
      {1, main}, {2, akas[0]}, {3, akas[2]}, {4, main}, {-1, main}};
  for (auto [zone, expected] : cases) EXPECT_EQ(AddressInZone(akas, main, zone), expected) << zone;
  EXPECT_EQ(AddressInZone({}, main, 2), main);
}

TEST(FileNames, ListAndOutboundNames) {
  EXPECT_EQ(MakeListName({1, 234, 5, 0}), "010EA005");
  EXPECT_EQ(OutboundName({1, 234, 5, 0}), "00ea0005");
  EXPECT_EQ(MakeListName({1, 396, 17, 0}), "0118C011");
  EXPECT_EQ(MakeListName({1, 105, 42, 7}), "0106902A");  // points share their node's list
  EXPECT_TRUE(HasNoNegativePart({1, 2, 3, 0}));
  EXPECT_FALSE(HasNoNegativePart({1, -2, 3, 0}));
  EXPECT_FALSE(HasNoNegativePart({-1, 2, 3, 0}));
}

// The outbound names a BinkleyTerm-style mailer looks for: four lower-case
// hexadecimal digits for net and node over the whole 16-bit range (a header
// field of 65535 is held as -1), three for a zone directory up to fff.
TEST(FileNames, OutboundNamesOverTheWholeRange) {
  struct Case {
    NodeAddress address;
    const char* name;
    const char* zoneExtension;  // "" where no directory name can be formed
  } cases[] = {
      {{1, 234, 5, 0}, "00ea0005", "001"},
      {{15, 105, 9555, 0}, "00692553", "00f"},
      {{1, 105, 9556, 0}, "00692554", "001"},
      {{1, 105, 9600, 0}, "00692580", "001"},
      {{1, 105, 9700, 0}, "006925e4", "001"},
      {{4095, 32767, 0, 0}, "7fff0000", "fff"},
      {{4096, -32768, -1, 0}, "8000ffff", ""},
      {{-1, 0, 0, 0}, "00000000", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OutboundName(c.address), c.name) << AddressText(c.address);
    EXPECT_EQ(OutboundZoneExtension(c.address), c.zoneExtension) << AddressText(c.address);
  }
}

// The directory a node's outbound files go in, as written by the server and
// by zanlist alike: a separator the sysop left at the end never doubles into
// "outbound/.002", and the own zone has no extension.
TEST(FileNames, OutboundDirectoryByZone) {
  struct Case {
    const char* outbound;
    NodeAddress node;
    const char* dir;
  } cases[] = {
      {"outbound", {1, 234, 5, 0}, "outbound"},
      {"outbound", {2, 280, 100, 0}, "outbound.002"},
      {"/var/ftn/outbound/", {15, 1, 1, 0}, "/var/ftn/outbound.00f"},
      {"C:\\FD\\OUTBOUND\\\\", {1, 1, 1, 0}, "C:\\FD\\OUTBOUND"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(OutboundDirectory(c.outbound, 1, c.node), c.dir) << c.outbound << " " << AddressText(c.node);
}

// A list name takes digits up to "Z" in each place, so it carries zones up
// to 595 and nets and nodes up to 9555; past that two nodes would share a
// name.
TEST(FileNames, ListNameRange) {
  struct Case {
    NodeAddress address;
    bool named;
  } cases[] = {
      {{0, 0, 0, 0}, true},         {{255, 4095, 4095, 0}, true}, {{595, 9555, 9555, 0}, true},
      {{1, 4096, 4096, 0}, true},   {{596, 1, 1, 0}, false},      {{1, 9556, 1, 0}, false},
      {{1, 1, 9556, 0}, false},     {{1, -1, 1, 0}, false},       {{-1, 1, 1, 0}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CanNameList(c.address), c.named) << AddressText(c.address);
    // A name of a negative part holds "/" or "." and names no file.
    if (HasNoNegativePart(c.address)) {
      EXPECT_EQ(ListNameToAddress(MakeListName(c.address)) == c.address, c.named) << AddressText(c.address);
    }
  }
}

TEST(ListNameToAddress, DecodesZoneNetAndNode) {
  // Missing digits count as zero: "0106" is zone 1 and net 6, with node 0.
  const std::pair<const char*, const char*> cases[] = {
      {"0106902A", "1:105/42"}, {"02118064", "2:280/100"}, {"0106902a", "1:105/42"},
      {"0118C011", "1:396/17"}, {"010EA005", "1:234/5"},   {"FFFFFFFF", "255:4095/4095"},
      {"0106", "1:6/0"},        {"", "0:0/0"}};
  for (auto [name, address] : cases) EXPECT_EQ(AddressText(ListNameToAddress(name)), address) << name;
}

TEST(HexTextValue, ReadsAnyCaseAndRejectsNothing) {
  // A character above the digits counts as its code less 55, so "G" is 16 and no letter is
  // refused.
  const std::pair<const char*, int> cases[] = {
      {"", 0}, {"0", 0}, {"9", 9}, {"A", 10}, {"f", 15}, {"1F", 31}, {"G", 16}, {"7FFF", 32767},
      {"\xC8", 200 - 48 - 7}};  // a byte above 127 by its code, as any other
  for (auto [text, value] : cases) EXPECT_EQ(HexTextValue(text), value) << text;
}

}  // namespace
}  // namespace zlx
