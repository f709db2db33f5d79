// The registry file: its start-up check and the addresses it may hold.
#include "maintenance/registry.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "support/station.h"

namespace zlx {
namespace {

using test::Station;

// A line needs exactly two addresses, which may be the same. The check goes on after a bad word or
// line, so one run reports them all in file order. Extra blanks are skipped, and the byte 1A ends
// the text, so the HOST after it is not looked at.
TEST(CheckRegistryFile, ReportsEveryBadWordAndLine) {
  // Expected twice for an empty line, because both of its words are missing and each is reported.
  // The quotes enclose the whole line, not the word.
  const std::string kEmpty = "ZANDRLOX.REG line 1: \"\" - it is not of the form zone:net/node.";
  struct Case {
    const char* registry;
    bool ok;
    std::vector<std::string> console;
  } cases[] = {
      {"", true, {}},
      {"1:105/42 1:105/42\r\n1:105/43 1:105/0\r\n", true, {}},
      {"1:105/42 1:105/0 1:105/1\r\n", false, {"Line too long in ZANDRLOX.REG - 1:105/42 1:105/0 1:105/1"}},
      {"\r\n", false, {"Bad address in ZANDRLOX.REG - ", kEmpty, "Bad address in ZANDRLOX.REG - ", kEmpty}},
      {"HOST 1:105/0\r\n1:105/42\r\n", false,
       {"Bad address in ZANDRLOX.REG - HOST",
        "ZANDRLOX.REG line 1: \"HOST 1:105/0\" - it is not of the form zone:net/node.",
        "Bad address in ZANDRLOX.REG - ",
        "ZANDRLOX.REG line 2: \"1:105/42\" - it is not of the form zone:net/node."}},
      {"HOST NODE EXTRA\r\n", false,
       {"Bad address in ZANDRLOX.REG - HOST",
        "ZANDRLOX.REG line 1: \"HOST NODE EXTRA\" - it is not of the form zone:net/node.",
        "Bad address in ZANDRLOX.REG - NODE",
        "ZANDRLOX.REG line 1: \"HOST NODE EXTRA\" - it is not of the form zone:net/node.",
        "Line too long in ZANDRLOX.REG - HOST NODE EXTRA"}},
      {"  1:105/42   1:105/0  \r\n", true, {}},
      {"1:105/42 1:105/0\r\n\x1aHOST\r\n", true, {}},
      // What the lenient form test let through, and a run could not use.
      {"1:105/42 1:105/0\r\n1:105/4x 1:105/0\r\n", false,
       {"Bad address in ZANDRLOX.REG - 1:105/4x",
        "ZANDRLOX.REG line 2: \"1:105/4x 1:105/0\" - its node part holds a character that is no digit."}},
      {"1:105/42 1:-5/0\r\n", false,
       {"Bad address in ZANDRLOX.REG - 1:-5/0",
        "ZANDRLOX.REG line 1: \"1:105/42 1:-5/0\" - its net number is negative."}},
      {"1:105/42.3 1:105/42.3\r\n", false,
       {"Bad address in ZANDRLOX.REG - 1:105/42.3",
        "ZANDRLOX.REG line 1: \"1:105/42.3 1:105/42.3\" - it is a point, not a node.",
        "Bad address in ZANDRLOX.REG - 1:105/42.3",
        "ZANDRLOX.REG line 1: \"1:105/42.3 1:105/42.3\" - it is a point, not a node."}},
      {"1:105/99999 1:105/0\r\n", false,
       {"Bad address in ZANDRLOX.REG - 1:105/99999",
        "ZANDRLOX.REG line 1: \"1:105/99999 1:105/0\" - its node number is beyond 32767."}},
  };
  for (const Case& c : cases) {
    Station s;
    // Replaces the station's registry before the check reads it.
    s.dir.Write("zandrlox.reg", c.registry);
    // The result is false as soon as something was reported, and the console must then hold
    // exactly the expected lines, in order.
    EXPECT_EQ(CheckRegistryFile(s.run()), c.ok) << c.registry;
    EXPECT_EQ(s.Console(), c.console) << c.registry;
  }
}

// No registry counts as nothing wrong, just as an empty one does in the table above. The check
// must not create the file as a side effect of opening it.
TEST(CheckRegistryFile, PassesAMissingRegistryQuietlyAndLeavesItMissing) {
  Station s;
  std::filesystem::remove(s.dir / "zandrlox.reg");
  EXPECT_TRUE(CheckRegistryFile(s.run()));
  EXPECT_FALSE(s.dir.Exists("zandrlox.reg"));
  EXPECT_TRUE(s.Console().empty());
}

// The one rule for both words of a registry line: the start-up check, the
// monthly requests and REGISTER all ask it.
TEST(RegistryAddressProblem, PlainNodesReadStrictly) {
  struct Case {
    const char* text;
    const char* problem;
  } cases[] = {
      {"1:105/42", ""},
      {"1:105/0", ""},
      {"2:2500/100.0", ""},
      {"2:2500/100.5", "it is a point, not a node"},
      {"1:-5/3", "its net number is negative"},
      {"1:ABC/5", "its net part holds a character that is no digit"},
      {":2/3", "its zone part is empty"},
      {"1:105/0.", "its point part is empty"},
      {"HOST", "it is not of the form zone:net/node"},
      {"1000:1/1", "it is longer than an address may be (zone 3 digits, net 4, node and point 5)"},
      {"1:1/65535", "its node number is beyond 32767"},
  };
  // The text is printed with a failure, since several cases share similar answers.
  for (const Case& c : cases) EXPECT_EQ(RegistryAddressProblem(c.text), c.problem) << c.text;
}

}  // namespace
}  // namespace zlx
