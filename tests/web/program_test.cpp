// zanderlox-web as a sysop starts it: its arguments, its console lines and
// its exit codes, over a small station.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/station.h"
#include "support/web_support.h"

namespace zlx {
namespace {

using test::TempDir;

// A row of the table below. Each row runs on a station built anew, so rows neither share files nor
// depend on their order.
struct ArgumentCase {
  const char* name;
  std::vector<std::string> args;
  int code;
  const char* line;    // a console line the run prints
  bool siteWritten;
};

// gtest finds this by the argument's namespace, so it has to stay beside ArgumentCase; without it
// a failing row is printed as raw bytes.
void PrintTo(const ArgumentCase& c, std::ostream* os) { *os << c.name; }

class WebProgramTest : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(WebProgramTest, ReadsItsArguments) {
  const ArgumentCase& c = GetParam();
  TempDir station;
  test::BuildStation(station);
  // A second configuration for the joined_values row to name with -c: the station's own plus one
  // line.
  station.Write("other.cfg", station.Read("zandrlox.cfg") + "ORIGIN Other Station\r\n");
  // The list name is the address in hex: zone 1, net 105 and node 42 give 01, 069 and 02A.
  station.Write("filelists/0106902A.asf", test::EncodeList(test::SampleList("1:105/42")));
  test::ProgramRun r = test::RunWebProgram(station, c.args);
  EXPECT_EQ(r.Code, c.code) << r.Output;
  EXPECT_TRUE(r.Has(c.line)) << r.Output;
  EXPECT_EQ(station.Exists("site/index.html"), c.siteWritten);
}

const ArgumentCase kArgumentCases[] = {
    {"written", {"-o", "site"}, 0, "Wrote 1 node page with 1 file to site.", true},
    {"joined_values", {"-osite", "-cother.cfg", "--codepage=cp850"}, 0, "Wrote 1 node page with 1 file to site.",
     true},
    {"no_output", {}, 3, "No output directory; give one with -o DIR.", false},
    {"value_missing", {"-o"}, 3, "Option -o needs a value.", false},
    {"unknown_code_page",
     {"-o", "site", "--codepage", "CP1252"},
     3,
     "Unknown code page - \"CP1252\"; known are CP437, CP850, CP866, LATIN-1.",
     false},
    {"unknown_argument", {"-o", "site", "-x"}, 3, "Unknown argument - \"-x\".", false},
    {"config_missing", {"-c", "none.cfg", "-o", "site"}, 0, "Error opening none.cfg as configuration file.", true},
    {"parent_missing",
     {"-o", "no/such/site"},
     8,
     "The directory no/such that is to hold no/such/site does not exist; make it first, or name another directory.",
     false},
};

// The row's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Arguments, WebProgramTest, ::testing::ValuesIn(kArgumentCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The configuration named by -c is the one read, in either form: its origin
// line is the site's title.
TEST(WebProgramTest, TheConfigurationNamedIsRead) {
  const std::vector<std::string> forms[] = {{"-c", "other.cfg", "-o", "site"},
                                            {"-cmissing.cfg", "-cother.cfg", "-o", "site"},
                                            {"-cother.cfg", "-c", "missing.cfg", "-o", "site"}};
  for (const std::vector<std::string>& args : forms) {
    TempDir station;
    test::BuildStation(station);
    station.Write("other.cfg", station.Read("zandrlox.cfg") + "ORIGIN Other Station\r\n");
    test::ProgramRun r = test::RunWebProgram(station, args);
    ASSERT_EQ(r.Code, 0) << r.Output;
    EXPECT_NE(station.Read("site/index.html").find("Other Station"), std::string::npos) << args[0];
  }
}

TEST(WebProgramTest, TheConfigurationChecksOfTheServerHold) {
  TempDir station;
  station.Write("zandrlox.cfg", "NODE 1:396/1\r\n");
  test::ProgramRun r = test::RunWebProgram(station, {"-o", "site"});
  EXPECT_EQ(r.Code, 3);
  EXPECT_TRUE(r.Has("System Filelists Path undefined.")) << r.Output;
  // Looks for the directory itself, not just a page in it: the run must stop before making any
  // output.
  EXPECT_FALSE(station.Exists("site"));
}

// A list unchanged since the site was written keeps its page; --all makes
// every page anew.
TEST(WebProgramTest, UnchangedListsAreKeptUnlessAllAreAskedFor) {
  TempDir station;
  test::BuildStation(station);
  station.Write("filelists/0106902A.asf", test::EncodeList(test::SampleList("1:105/42")));
  station.SetDate("filelists/0106902A.asf", {2026, 11, 1, 8, 0, 0});
  const std::string line = "Unchanged " + JoinPath("filelists", "0106902A.asf");
  // With no site before it, the first run can keep nothing; it leaves the record the second one
  // compares with, so the order of the runs matters.
  EXPECT_FALSE(test::RunWebProgram(station, {"-o", "site"}).Has(line));
  const test::ProgramRun kept = test::RunWebProgram(station, {"-o", "site"});
  EXPECT_TRUE(kept.Has(line)) << kept.Output;
  const test::ProgramRun all = test::RunWebProgram(station, {"-o", "site", "--all"});
  // A failed run would lack the line too, so the exit code is checked as well.
  EXPECT_EQ(all.Code, 0);
  EXPECT_FALSE(all.Has(line)) << all.Output;
}

TEST(WebProgramTest, ADirectoryOfTheSysopsIsLeftAlone) {
  TempDir station;
  test::BuildStation(station);
  station.Write("www/logo.png", "png");
  test::ProgramRun r = test::RunWebProgram(station, {"-o", "www"});
  EXPECT_EQ(r.Code, 8);
  EXPECT_TRUE(r.Has("www holds files not written by zanderlox-web; name a new or empty directory.")) << r.Output;
  EXPECT_EQ(station.List("www"), std::vector<std::string>{"logo.png"});
}

// As a service user publishing under a web server's tree: the parent of the
// site belongs to another user. An empty directory of the sysop's own is
// taken where its parent may be written.
TEST(WebProgramTest, TheParentOfTheSiteMustBeWritable) {
  TempDir station;
  test::BuildStation(station);
  station.Write("filelists/0106902A.asf", test::EncodeList(test::SampleList("1:105/42")));
  station.MakeDir("html/files");
  test::ProgramRun taken = test::RunWebProgram(station, {"-o", "html/files"});
  EXPECT_EQ(taken.Code, 0) << taken.Output;
  EXPECT_TRUE(station.Exists("html/files/index.html"));
  // The directory that is to hold the site may not be written by the user
  // running zanderlox-web: as root, the run is made as nobody.
  station.MakeDir("locked/files");
  test::ProgramRun refused;
  if (::geteuid() == 0) {
    if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "root, and no setpriv to run as another user";
    ASSERT_EQ(::chmod(station.Path().c_str(), 0755), 0);
    refused = test::RunCommand({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                ZLX_WEB_BINARY, "-o", "locked/files"},
                               station.Path(), 0, true);
  } else {
    ASSERT_EQ(::chmod(JoinPath(station.Path(), "locked").c_str(), 0555), 0);
    refused = test::RunWebProgram(station, {"-o", "locked/files"});
    ::chmod(JoinPath(station.Path(), "locked").c_str(), 0755);
  }
  EXPECT_EQ(refused.Code, 8) << refused.Output;
  EXPECT_TRUE(refused.Has("Cannot write in locked: the site is written beside locked/files and then takes its place. "
                          "Give locked to the user running zanderlox-web, or write the site in a directory of that "
                          "user's and make locked/files a symbolic link to it."))
      << refused.Output;
  EXPECT_TRUE(station.List("locked/files").empty());
}

}  // namespace
}  // namespace zlx
