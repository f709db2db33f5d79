// The example station's cron script, run over small stations: it must pass the
// server's exit code on, stay silent when all went well, and print the trouble
// (only that run's console) when something needs the sysop.
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "support/station.h"

namespace zlx {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::TestMessage;

const fs::path kScript = fs::path(ZLX_SOURCE_DIR) / "examples" / "station" / "zanderlox-run.sh";

struct ScriptOutcome {
  int code = -1;
  std::string printed;  // what cron would mail
};

// The sysop's commands for the script: TOSS, PACK and POLL.
struct Commands {
  std::string Toss, Pack, Poll;
};

ScriptOutcome RunScript(const TempDir& station, const Commands& commands) {
  fs::copy_file(kScript, station / "zanderlox-run.sh", fs::copy_options::overwrite_existing);
  const std::string out = station / "printed.txt";
  // Started from another directory, as cron does: the script finds its station itself.
  std::string command = "cd / && ZANDERLOX='" + std::string(ZLX_BINARY) + "' TOSS='" + commands.Toss + "' PACK='" +
                        commands.Pack + "' POLL='" + commands.Poll + "' sh '" + (station / "zanderlox-run.sh") +
                        "' > '" + out + "' 2>&1";
  int status = std::system(command.c_str());
  ScriptOutcome o;
  o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  o.printed = station.Read("printed.txt");
  fs::remove(out);
  return o;
}

ScriptOutcome RunScript(const TempDir& station, const std::string& pack) { return RunScript(station, {"", pack, ""}); }

TestMessage Search() {
  TestMessage m;
  m.Lines = {"PROG ZIP"};
  return m;
}

struct ScriptCase {
  const char* name;
  std::function<void(const TempDir&)> setup;
  int code;
  const char* printed;  // a piece of what is printed; empty: nothing is printed
  bool packed;          // the PACK command ran
};

void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }

class RunScriptTest : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(RunScriptTest, ActsOnTheExitCode) {
  const ScriptCase& c = GetParam();
  TempDir station;
  test::BuildStation(station);
  // An earlier, quiet run: its console must not be mailed with a later failure.
  ASSERT_EQ(RunScript(station, "").code, 0);
  c.setup(station);
  ScriptOutcome o = RunScript(station, "touch packed");
  EXPECT_EQ(o.code, c.code) << o.printed;
  if (*c.printed == '\0') EXPECT_EQ(o.printed, "");
  else EXPECT_NE(o.printed.find(c.printed), std::string::npos) << o.printed;
  EXPECT_EQ(o.printed.find("No inbound netmail."), std::string::npos) << o.printed;
  EXPECT_EQ(station.Exists("packed"), c.packed);
  EXPECT_FALSE(station.Exists("zanderlox-console.tmp"));
  // The console log keeps every run, without the CRs.
  std::string log = station.Read("zanderlox-console.log");
  EXPECT_NE(log.find("No inbound netmail.\n"), std::string::npos);
  EXPECT_EQ(log.find('\r'), std::string::npos);
}

const ScriptCase kScriptCases[] = {
    {"no_netmail", [](const TempDir&) {}, 0, "", true},
    {"request_answered", [](const TempDir& s) { s.Write("netmail/1.msg", Search().Encode()); }, 2, "", true},
    {"mail_for_others",
     [](const TempDir& s) {
       TestMessage m = Search();
       m.To = "Sysop";
       s.Write("netmail/1.msg", m.Encode());
     },
     1, "", true},
    {"startup_failure", [](const TempDir& s) { fs::remove(s / "zandrhlp.txt"); }, 3,
     "Help file ZANDRHLP.TXT is missing.", false},
    {"runtime_error",
     [](const TempDir& s) {
       s.MakeDir("tmp1.$$$");
       s.Write("netmail/1.msg", Search().Encode());
     },
     5, "Runtime error 5 at tmp1.$$$", false},
    {"renumber", [](const TempDir& s) { s.Write("netmail/32767.msg", Search().Encode()); }, 9,
     "renumber", false},
    // Another run holds the station: nothing to pack and nothing to mail.
    {"station_busy",
     [](const TempDir& s) {
       static std::unique_ptr<FileLock> held;
       held = RealDisk(s.Path()).TryLock("zandrlox.lck");
       s.Write("netmail/1.msg", Search().Encode());
     },
     7, "", false},
};

struct CommandCase {
  const char* name;
  Commands commands;
  bool breakStation;     // the server stops at start-up
  int code;              // the server's, passed on whatever the commands did
  const char* printed;   // a piece of what is printed; empty: nothing is printed
  const char* logged;    // a piece of the console log; empty: nothing to look for
  const char* notLogged; // nor this (as a line of its own)
  std::vector<const char*> made;  // files the commands made in the station
};

void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class RunScriptCommandTest : public ::testing::TestWithParam<CommandCase> {};

// The tosser's and mailer's steps, written as a sysop writes them: their
// output goes to the log, and only a failure is printed for cron to mail.
TEST_P(RunScriptCommandTest, RunsTheSysopsCommandsQuietly) {
  const CommandCase& c = GetParam();
  TempDir station;
  test::BuildStation(station);
  station.Write("request.msg", Search().Encode());
  if (c.breakStation) fs::remove(station / "zandrhlp.txt");
  ScriptOutcome o = RunScript(station, c.commands);
  EXPECT_EQ(o.code, c.code) << o.printed;
  if (*c.printed == '\0') EXPECT_EQ(o.printed, "");
  else EXPECT_NE(o.printed.find(c.printed), std::string::npos) << o.printed;
  const std::string log = station.Read("zanderlox-console.log");
  if (*c.logged) {
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
  }
  if (*c.notLogged) {
    EXPECT_EQ(log.find(c.notLogged), std::string::npos) << log;
  }
  for (const char* file : c.made) EXPECT_TRUE(station.Exists(file)) << file;
  for (const char* file : {"packed", "polled"}) {
    bool wanted = std::find_if(c.made.begin(), c.made.end(), [&](const char* m) { return std::string(m) == file; }) !=
                  c.made.end();
    EXPECT_EQ(station.Exists(file), wanted) << file;
  }
  EXPECT_FALSE(station.Exists("zanderlox-step.tmp"));
}

const CommandCase kCommandCases[] = {
    // A tosser's fifteen lines of a normal run: in the log, not in the mail.
    {"noisy_pack", {"", "for i in 1 2 3; do echo scanned area $i; done; touch packed", ""}, false, 0, "",
     "scanned area 3", "", {"packed"}},
    {"redirected_pack", {"", "echo nobody reads this >/dev/null; touch packed", "touch polled"}, false, 0, "", "",
     "\nnobody reads this\n", {"packed", "polled"}},
    // The toss comes first: the request it brings is answered in the same run.
    {"toss_then_answer", {"mv request.msg netmail/1.msg", "touch packed", "touch polled"}, false, 2, "", "", "",
     {"packed", "polled", "netmail/2.msg"}},
    {"failing_pack",
     {"", "echo cannot open outbound; exit 4", "touch polled"}, false, 0,
     "zanderlox-run: PACK failed (exit 4): echo cannot open outbound; exit 4\ncannot open outbound\n",
     "cannot open outbound", "", {"polled"}},
    {"failing_toss", {"echo bad packet >&2; exit 1", "touch packed", ""}, false, 0,
     "zanderlox-run: TOSS failed (exit 1): echo bad packet >&2; exit 1\nbad packet\n", "", "", {"packed"}},
    {"failing_poll", {"", "", "echo no connection; exit 2"}, false, 0,
     "zanderlox-run: POLL failed (exit 2)", "no connection", "", {}},
    // A server that did not start has nothing for the mailer.
    {"startup_failure", {"touch tossed", "touch packed", "touch polled"}, true, 3, "Help file ZANDRHLP.TXT is missing.",
     "", "", {"tossed"}},
};

INSTANTIATE_TEST_SUITE_P(Commands, RunScriptCommandTest, ::testing::ValuesIn(kCommandCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Under systemd the script lies apart from the station, which the unit's
// environment names; a station that is not there is a failed start-up.
TEST(RunScriptStationTest, ZanderloxStationNamesTheStation) {
  TempDir station, elsewhere;
  test::BuildStation(station);
  station.Write("netmail/1.msg", Search().Encode());
  struct Case {
    std::string Dir;
    int Code;
    std::string Printed;
  };
  const Case cases[] = {{station.Path(), 2, ""},
                        {station / "gone", 3, "zanderlox: no station directory " + (station / "gone") + "\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Dir);
    std::string command = "cd / && ZANDERLOX='" + std::string(ZLX_BINARY) + "' ZANDERLOX_STATION='" + c.Dir +
                          "' sh '" + kScript.string() + "' > '" + (elsewhere / "printed.txt") + "' 2>&1";
    int status = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, c.Code);
    EXPECT_EQ(elsewhere.Read("printed.txt"), c.Printed);
  }
  EXPECT_EQ(station.List("netmail"), std::vector<std::string>{"2.msg"});
  EXPECT_TRUE(station.Exists("zanderlox-console.log"));
}

INSTANTIATE_TEST_SUITE_P(Codes, RunScriptTest, ::testing::ValuesIn(kScriptCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zlx
