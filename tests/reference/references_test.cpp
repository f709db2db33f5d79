// The references the fast paths are checked against live in the test kit:
// the built server carries none of their symbols.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace zlx::test {
namespace {

// The demangled symbols of the built server, or nothing when nm cannot be run.
std::string ServerSymbols() {
  std::string symbols;
  FILE* p = popen("nm -C '" ZLX_BINARY "' 2>/dev/null", "r");
  if (p == nullptr) return symbols;
  char buf[4096];
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) symbols.append(buf, n);
  pclose(p);
  return symbols;
}

TEST(References, TheServerHoldsNoneOfThem) {
  if (std::system("command -v nm >/dev/null 2>&1") != 0) GTEST_SKIP() << "nm is not installed (binutils)";
  const std::string symbols = ServerSymbols();
  // The pass they are the reference of is there: the server is not stripped.
  ASSERT_NE(symbols.find("zlx::RunSearchPass("), std::string::npos) << "no symbols read from " ZLX_BINARY;
  for (const char* name : {"RunPlainSearchPass", "PlainValidateFileList", "ReadListItems", "zlx::ListItems",
                           "PlainItems"})
    EXPECT_EQ(symbols.find(name), std::string::npos) << name << " is in the server";
}

}  // namespace
}  // namespace zlx::test
