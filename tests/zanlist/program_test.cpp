// The built zanlist program: its help, version and exit codes, the full path
// it gives the mailer for a list written to a relative directory, and its
// manual page.
#include <sys/wait.h>

#include <cstdio>

#include <gtest/gtest.h>

#include "support/station.h"

namespace zlx {
namespace {

struct Shell {
  int Code;
  std::string Output;
};

Shell RunShell(const std::string& command) {
  Shell r{-1, ""};
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return r;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) r.Output.append(buffer, n);
  int status = pclose(pipe);
  r.Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

const std::string kZanlist = ZLX_ZANLIST_BINARY;

TEST(ZanlistProgram, HelpVersionAndABadOption) {
  Shell version = RunShell(kZanlist + " --version");
  EXPECT_EQ(version.Code, 0);
  EXPECT_EQ(version.Output, "zanlist 1.10\n");
  Shell help = RunShell(kZanlist + " --address 1:2/3 --help");
  EXPECT_EQ(help.Code, 0);
  EXPECT_EQ(help.Output.rfind("Usage: zanlist [-c FILE] [OPTION...]\n", 0), 0u) << help.Output;
  test::TempDir dir;
  Shell bad = RunShell("cd '" + dir.Path() + "' && " + kZanlist + " --bogus");
  EXPECT_EQ(bad.Code, 1);
  EXPECT_EQ(bad.Output, "--bogus: unknown option (zanlist --help lists them)\r\n"
                        "No node address: give ADDRESS in the configuration, or --address.\r\n"
                        "No system name: give NAME in the configuration, or --name.\r\n"
                        "No file area: give AREA lines in the configuration, or --area.\r\n"
                        "No file list written.\r\n");
}

TEST(ZanlistProgram, TheFlowLineIsTheFullPathOfTheList) {
  test::TempDir dir;
  dir.Write("Files/A.ZIP", "a");
  dir.MakeDir("outbound");
  // Written as "files", found as "Files": the mailer is told the name on disk.
  Shell run = RunShell("cd '" + dir.Path() + "' && " + kZanlist +
                       " --address 1:234/5 --name L --area F=files -o files --send 1:234/1 --outbound outbound");
  ASSERT_EQ(run.Code, 0) << run.Output;
  EXPECT_EQ(dir.Read("outbound/00ea0001.flo"), dir.Path() + "/Files/010EA005.asf\r\n");
}

TEST(ZanlistProgram, TheManualPageHasNoWarnings) {
  if (RunShell("command -v man >/dev/null").Code != 0) GTEST_SKIP() << "man is not installed (make test installs man-db)";
  Shell man = RunShell("LC_ALL=C.UTF-8 man --warnings -l '" + std::string(ZLX_SOURCE_DIR) +
                       "/docs/zanlist.1' 2>&1 >/dev/null");
  EXPECT_EQ(man.Code, 0);
  EXPECT_EQ(man.Output, "");
}

}  // namespace
}  // namespace zlx
