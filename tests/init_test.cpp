// zanderlox --init: a station made from nothing must pass the check without
// a warning and send nothing to anybody on its first run; a directory that
// holds a station, and every bad argument, are refused with nothing written.
#include "init.h"

#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "check.h"
#include "core/posix_disk.h"
#include "server.h"
#include "support/station.h"

namespace zlx {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using Lines = std::vector<std::string>;

const Lines kInit{"--init", "st", "--address", "2:5020/999", "--name", "Moscow Files", "--sysop", "Ivan Petrov"};

struct Outcome {
  int Code = -1;
  std::string Console;
  bool Says(const std::string& text) const { return Console.find(text) != std::string::npos; }
};

Outcome Init(const TempDir& root, const Lines& args) {
  RealDisk disk(root.Path());
  std::ostringstream console;
  Outcome o;
  o.Code = InitStation(args, disk, console);
  o.Console = console.str();
  return o;
}

// The check or a run in the new station, on the first day of a month with
// no control file: the month's file requests and the periodic notices are due.
template <typename Entry>
Outcome InStation(const TempDir& root, Entry entry, const Lines& args) {
  RealDisk disk(root / "st");
  FixedClock clock({2027, 1, 1, 6, 0, 0});
  std::ostringstream console;
  Outcome o;
  o.Code = entry(args, disk, clock, console);
  o.Console = console.str();
  return o;
}

TEST(InitStation, MakesAStationThatChecksCleanAndSendsNothingOnItsFirstRun) {
  TempDir root;
  Outcome made = Init(root, kInit);
  ASSERT_EQ(made.Code, 0) << made.Console;
  EXPECT_TRUE(made.Says("Made a station for 2:5020/999 in st.")) << made.Console;
  EXPECT_EQ(root.List("st"), (Lines{"backup", "filelists", "netfiles", "netmail", "outbound", "zandrhlp.txt",
                                    "zandrlox.cfg", "zandrlox.reg", "zandrlox.rte", "zandrmot.txt", "zandrreg.txt"}));
  EXPECT_EQ(root.Read("st/zandrlox.reg"), "");
  EXPECT_EQ(root.Read("st/zandrlox.rte"), "NORM ALL\r\n");
  for (const char* text : {"st/zandrhlp.txt", "st/zandrreg.txt", "st/zandrmot.txt"}) {
    EXPECT_NE(root.Read(text).find("2:5020/999"), std::string::npos) << text;
    EXPECT_EQ(root.Read(text).find("Lakeside"), std::string::npos) << text;
  }
  EXPECT_NE(root.Read("st/zandrreg.txt").find("Ivan Petrov"), std::string::npos);
  EXPECT_NE(root.Read("st/zandrlox.cfg").find("\r\nNODE 2:5020/999\r\n"), std::string::npos);
  EXPECT_NE(root.Read("st/zandrlox.cfg").find("\r\nORIGIN Moscow Files\r\n"), std::string::npos);

  Outcome check = InStation(root, CheckStation, {"--check"});
  EXPECT_EQ(check.Code, 0) << check.Console;
  EXPECT_FALSE(check.Says("Warning")) << check.Console;
  EXPECT_TRUE(check.Says("Address: 2:5020/999\r\n")) << check.Console;

  Outcome run = InStation(root, ProgramMain, {});
  EXPECT_EQ(run.Code, 0) << run.Console;
  EXPECT_TRUE(run.Says("Writing control file zandrlox.ctl")) << run.Console;  // the month's maintenance ran
  for (const char* dir : {"st/netmail", "st/outbound", "st/backup", "st/filelists", "st/netfiles"})
    EXPECT_EQ(root.List(dir), Lines{}) << dir;
}

// The widest addresses --init takes are ones the start-up takes too: a
// station it makes always starts.
TEST(InitStation, TakesOnlyAddressesTheStartUpTakes) {
  for (const char* address : {"99:9999/32767", "999:999/32767", "1:1/0", "2:5020/999.0"}) {
    TempDir root;
    Outcome made = Init(root, {"--init", "st", "--address", address, "--name", "X", "--sysop", "Y"});
    ASSERT_EQ(made.Code, 0) << address << made.Console;
    Outcome check = InStation(root, CheckStation, {"--check"});
    EXPECT_EQ(check.Code, 0) << address << check.Console;
  }
}

// Refused: nothing is written, not even the directory.
TEST(InitStation, RefusesBadArgumentsWritingNothing) {
  struct Case {
    Lines Args;
    const char* Says;
  } cases[] = {
      {{"--init", "st"}, "--address wants the station's address"},
      {{"--init", "st", "--address"}, "--address wants a value."},
      {{"--init", "st", "--address", "2:5020/999", "--name", "X", "--sysop", "Y", "--zone", "2"},
       "Unknown argument - \"--zone\"."},
      {{"--init", "st", "--address", "2:5020/999", "--sysop", "Y"}, "--name wants the station's name."},
      {{"--init", "st", "--address", "2:5020/999", "--name", "X"}, "--sysop wants the sysop's name."},
      {{"--init", "st", "--address", "2:5020/99x", "--name", "X", "--sysop", "Y"}, "Bad address - \"2:5020/99x\""},
      {{"--init", "st", "--address", "2:5020/70000", "--name", "X", "--sysop", "Y"}, "Bad address"},
      {{"--init", "st", "--address", "2:5020/-1", "--name", "X", "--sysop", "Y"}, "Bad address"},
      {{"--init", "st", "--address", "2:5020/999 extra", "--name", "X", "--sysop", "Y"}, "Bad address"},
      {{"--init", "st", "--address", "2:5020/999.1", "--name", "X", "--sysop", "Y"}, "A server is a node, not a point."},
      {{"--init", "st", "--address", "5020/999", "--name", "X", "--sysop", "Y"}, "Bad address"},
      {{"--init", "st", "--address", "0:5020/999", "--name", "X", "--sysop", "Y"}, "Zone 0 is no zone."},
      // A NODE line the start-up would refuse: zone 3 digits, net 4 at most.
      {{"--init", "st", "--address", "1000:1/1", "--name", "X", "--sysop", "Y"}, "It is longer than an address may be"},
      {{"--init", "st", "--address", "1:10000/1", "--name", "X", "--sysop", "Y"}, "It is longer than an address may be"},
      {{"--init", "st", "--address", "2:5020/", "--name", "X", "--sysop", "Y"}, "Its node part is empty."},
      {{"--init", "st", "--address", "2:5020/999", "--name", "Files; and more", "--sysop", "Y"},
       "The station's name may hold only printable ASCII characters, and no \";\"."},
      {{"--init", "st", "--address", "2:5020/999", "--name", "X", "--sysop", "Ivan\x1b[2J"},
       "The sysop's name may hold only printable ASCII"},
      {{"--init", "st", "--address", "2:5020/999", "--name", "  ", "--sysop", "Y"}, "is empty or starts with a blank"},
      {{"--init", "st", "--address", "2:5020/999", "--name", std::string(51, 'x'), "--sysop", "Y"},
       "is longer than 50 characters."},
      {{"--init", "no/such/st", "--address", "2:5020/999", "--name", "X", "--sysop", "Y"},
       "The directory no/such/st cannot be made (DOS error 3)"},
  };
  for (const Case& c : cases) {
    TempDir root;
    Outcome o = Init(root, c.Args);
    EXPECT_EQ(o.Code, 3) << ::testing::PrintToString(c.Args);
    EXPECT_TRUE(o.Says(c.Says)) << o.Console;
    EXPECT_EQ(root.List(), Lines{}) << ::testing::PrintToString(c.Args);
  }
}

// A directory that holds any file of a station is one: it stays as it was.
// An empty one, or one that holds other things, is filled.
TEST(InitStation, RefusesADirectoryThatHoldsAStation) {
  for (const char* held : {"zandrlox.cfg", "ZANDRLOX.REG", "zandrlox.rte", "zandrhlp.txt", "zandrreg.txt"}) {
    TempDir root;
    root.Write(std::string("st/") + held, "mine");
    const auto before = root.Snapshot();
    Outcome o = Init(root, kInit);
    EXPECT_EQ(o.Code, 3) << held;
    EXPECT_TRUE(o.Says("st already holds a station")) << o.Console;
    EXPECT_EQ(root.Snapshot(), before) << held;
  }
  TempDir root;
  root.Write("st/netmail/5.msg", "a message");
  root.Write("st/notes.txt", "mine");
  EXPECT_EQ(Init(root, kInit).Code, 0);
  EXPECT_EQ(root.Read("st/netmail/5.msg"), "a message");
  EXPECT_EQ(root.Read("st/notes.txt"), "mine");
}

TEST(InitStation, RefusesAFileInPlaceOfTheDirectory) {
  TempDir root;
  root.Write("st", "a file");
  Outcome o = Init(root, kInit);
  EXPECT_EQ(o.Code, 3);
  EXPECT_TRUE(o.Says("st is a file, not a directory.")) << o.Console;
  EXPECT_EQ(root.Read("st"), "a file");
}

// A station copied from the example still names its nodes in every data file;
// the check names each place and passes (a warning, not a fault).
TEST(CheckStation, WarnsOfTheExampleStationsNodes) {
  TempDir root;
  fs::copy(fs::path(ZLX_SOURCE_DIR) / "examples" / "station", root / "st", fs::copy_options::recursive);
  Outcome check = InStation(root, CheckStation, {"--check"});
  EXPECT_EQ(check.Code, 0) << check.Console;
  for (const char* place :
       {"Warning: zandrlox.cfg (NODE, AKA) holds the example station's nodes: 1:234/1, 2:270/1, 3:633/1;",
        "Warning: zandrlox.reg holds the example station's nodes: 1:105/0, 1:105/42, 1:234/30, 1:234/5, 2:280/100;",
        "Warning: zandrlox.rte holds the example station's nodes: ", "Warning: zandrlox.aka holds the example",
        "Warning: the file-list directory holds the example station's nodes: 1:105/42 (0106902A.asf), ",
        "Warning: the netfiles directory holds the example station's nodes: ",
        "Warning: zandrmot.txt holds the example station's nodes: 1:234/1;"})
    EXPECT_TRUE(check.Says(place)) << place << "\n" << check.Console;
}

}  // namespace
}  // namespace zlx
