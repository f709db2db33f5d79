// The cron script's web setting: off unless WEB_SITE names a directory; then
// the site is written after a run that filed a list (or when it is missing),
// and a failure to write it is told to the sysop without changing the exit code.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "support/station.h"

namespace zlx {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

struct Outcome {
  int code = -1;
  std::string printed;
};

Outcome RunScript(const TempDir& station, const std::string& env) {
  const fs::path script = fs::path(ZLX_SOURCE_DIR) / "examples" / "station" / "zanderlox-run.sh";
  fs::copy_file(script, station / "zanderlox-run.sh", fs::copy_options::overwrite_existing);
  const std::string out = station / "printed.txt";
  std::string command = "cd / && ZANDERLOX='" + std::string(ZLX_BINARY) + "' ZANDERLOX_WEB='" + ZLX_WEB_BINARY +
                        "' " + env + " sh '" + (station / "zanderlox-run.sh") + "' > '" + out + "' 2>&1";
  int status = std::system(command.c_str());
  Outcome o{WIFEXITED(status) ? WEXITSTATUS(status) : -1, station.Read("printed.txt")};
  fs::remove(out);
  return o;
}

void ListArrives(const TempDir& station) {
  station.Write("netfiles/0106902A.asf", test::EncodeList(test::SampleList("1:105/42")));
}

TEST(RunScriptWebTest, NoSiteUnlessOneIsNamed) {
  TempDir station;
  test::BuildStation(station);
  ListArrives(station);
  Outcome o = RunScript(station, "");
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.printed, "");
  EXPECT_TRUE(station.Exists("filelists/0106902A.asf"));
  for (const auto& entry : fs::recursive_directory_iterator(station.Path()))
    EXPECT_NE(entry.path().filename(), "index.html") << entry.path();
  EXPECT_FALSE(station.Exists("zanderlox-web.tmp"));
}

TEST(RunScriptWebTest, TheSiteFollowsTheFiledLists) {
  TempDir station;
  test::BuildStation(station);
  // Missing: the first run writes it, with no list filed.
  Outcome o = RunScript(station, "WEB_SITE=www");
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.printed, "");
  ASSERT_TRUE(station.Exists("www/index.html"));
  EXPECT_EQ(station.Read("www/index.html").find("node-0106902a.html"), std::string::npos);
  // Nothing new: the site stays as it is.
  fs::remove(station / "www/search.js");
  RunScript(station, "WEB_SITE=www");
  EXPECT_FALSE(station.Exists("www/search.js"));
  // A list filed: the site is written again, with it.
  ListArrives(station);
  o = RunScript(station, "WEB_SITE=www WEB_OPTIONS='--codepage CP850'");
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.printed, "");
  EXPECT_TRUE(station.Exists("www/search.js"));
  EXPECT_NE(station.Read("www/index.html").find("node-0106902a.html"), std::string::npos);
  EXPECT_NE(station.Read("www/index.html").find("shown as CP850"), std::string::npos);
  EXPECT_NE(station.Read("zanderlox-console.log").find("Wrote 1 node page with 1 file to www."), std::string::npos);
}

TEST(RunScriptWebTest, AFailedSiteIsToldAndTheServersCodeKept) {
  TempDir station;
  test::BuildStation(station);
  station.Write("www/mine.txt", "the sysop's own");
  ListArrives(station);
  Outcome o = RunScript(station, "WEB_SITE=www");
  EXPECT_EQ(o.code, 0);
  EXPECT_NE(o.printed.find("zanderlox-web: the site in www was not written (exit 8)"), std::string::npos) << o.printed;
  EXPECT_EQ(station.Read("www/mine.txt"), "the sysop's own");
}

}  // namespace
}  // namespace zlx
