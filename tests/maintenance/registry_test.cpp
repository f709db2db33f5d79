// The registry file: its start-up check and the addresses it may hold.
#include "maintenance/registry.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "support/station.h"

namespace zlx {
namespace {

using test::Station;

TEST(CheckRegistryFile, ReportsEveryBadWordAndLine) {
  struct Case {
    const char* registry;
    bool ok;
    std::vector<std::string> console;
  } cases[] = {
      {"", true, {}},
      {"1:105/42 1:105/42\r\n1:105/43 1:105/0\r\n", true, {}},
      {"1:105/42 1:105/0 1:105/1\r\n", false, {"Line too long in ZANDRLOX.REG - 1:105/42 1:105/0 1:105/1"}},
      {"\r\n", false, {"Bad address in ZANDRLOX.REG - ", "Bad address in ZANDRLOX.REG - "}},
      {"HOST 1:105/0\r\n1:105/42\r\n", false,
       {"Bad address in ZANDRLOX.REG - HOST", "Bad address in ZANDRLOX.REG - "}},
      {"HOST NODE EXTRA\r\n", false,
       {"Bad address in ZANDRLOX.REG - HOST", "Bad address in ZANDRLOX.REG - NODE",
        "Line too long in ZANDRLOX.REG - HOST NODE EXTRA"}},
      {"  1:105/42   1:105/0  \r\n", true, {}},
      {"1:105/42 1:105/0\r\n\x1aHOST\r\n", true, {}},
  };
  for (const Case& c : cases) {
    Station s;
    s.dir.Write("zandrlox.reg", c.registry);
    EXPECT_EQ(CheckRegistryFile(s.run()), c.ok) << c.registry;
    EXPECT_EQ(s.Console(), c.console) << c.registry;
  }
}

TEST(CheckRegistryFile, PassesAMissingRegistryQuietlyAndLeavesItMissing) {
  Station s;
  std::filesystem::remove(s.dir / "zandrlox.reg");
  EXPECT_TRUE(CheckRegistryFile(s.run()));
  EXPECT_FALSE(s.dir.Exists("zandrlox.reg"));
  EXPECT_TRUE(s.Console().empty());
}

TEST(NumericAddressText, OnlyNumbersInEveryPart) {
  struct Case {
    const char* text;
    bool numeric;
  } cases[] = {
      {"1:105/42", true}, {"2:2500/100.5", true}, {"1:105/0", true},  {"1:-5/3", false},
      {"-1:5/3", false},  {"1:5/-3", false},      {"1:ABC/5", false}, {"a:b/c", false},
      {":2/3", false},    {"1:105/0.", false},    {"1:105/0.x", false}, {"HOST", false},
      {"", false},        {"1:1/1.-1", false},    {"1:+5/3", false},
  };
  for (const Case& c : cases) EXPECT_EQ(NumericAddressText(c.text), c.numeric) << c.text;
}

}  // namespace
}  // namespace zlx
