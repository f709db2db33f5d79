// The built server meeting a node's busy flag that another program holds for
// a moment: it waits, takes the flag once it is free, makes the request and
// removes its own flag.
#include <chrono>
#include <cstdio>
#include <thread>

#include <gtest/gtest.h>

#include "support/byte_builders.h"
#include "support/program_runner.h"
#include "support/station.h"

namespace zlx::test {
namespace {

TEST(BusyOutbound, TheServerWaitsForAFlagReleasedWithinTheBound) {
  TempDir dir;
  BuildStation(dir);
  dir.Write("zandrlox.reg", "1:105/42 1:105/0\r\n");  // no control file: a month change
  dir.Write("outbound/00690000.bsy", "");              // the mailer in a session with 1:105/0
  std::thread mailer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    std::remove((dir / "outbound/00690000.bsy").c_str());
  });
  const auto start = std::chrono::steady_clock::now();
  ProgramRun o = RunProgram(dir);
  const auto took = std::chrono::steady_clock::now() - start;
  mailer.join();

  EXPECT_EQ(o.Code, 0) << o.Output;
  EXPECT_GE(took, std::chrono::milliseconds(1500));
  EXPECT_LT(took, std::chrono::seconds(10));
  EXPECT_EQ(dir.Read("outbound/00690000.req"), "0106902A.asf\r\n");
  EXPECT_EQ(dir.List("outbound"), (std::vector<std::string>{"00690000.flo", "00690000.req"}));
  EXPECT_FALSE(dir.Exists("zandrlox.frq"));
  EXPECT_EQ(dir.List("netmail").size(), 1u);  // the "File Request." message
}

}  // namespace
}  // namespace zlx::test
