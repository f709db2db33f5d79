// The AKA file: a node's AKAs replaced by its newest list, AKAs moving between
// nodes, the file created when missing, and no half-written file on failure.
#include "filelists/aka.h"

#include <gtest/gtest.h>

#include "support/station.h"

namespace zlx {
namespace {

using test::FaultyDisk;
using test::TempDir;
using test::TestRun;

// Runs the update and the lookup of zandrlox.aka against real temporary directories and compares
// whole file contents. An update drops the old lines that name this node, keeps the others in
// their order and adds one line per accepted AKA at the end. AKAs that belong to another node are
// not written but returned as messages. The new text goes through zandraka.$$$, which is renamed
// over the old file, so a failure on the way leaves the old one in place. Each line holds a main
// address and then its AKA, and the lookup goes from the second to the first.
const NodeAddress kNode{1, 396, 17, 0};

// Each row starts from a fresh directory, so no row depends on the one before it.
TEST(UpdateAkaFile, Cases) {
  struct Case {
    const char* name;
    // The exact bytes of the file. Lines may come in ending with LF alone, but they are written
    // back with CR LF, and a line is cut at 255 characters: the 6 of "9:9/9 " leave room for 249
    // of the 300 x's.
    std::string before;
    std::vector<NodeAddress> akas;
    std::string after;
    // The messages returned for AKAs not taken. One refusal does not stop the rest: with 2:250/5
    // held by 1:100/1, 2:250/7 from the same list is still written.
    std::vector<std::string> refused;
  } cases[] = {
      {"newest list replaces the node's AKAs",
       "1:396/17 2:250/5\r\n1:100/1 1:100/2\r\n1:396/17 2:250/6\r\n", {{2, 250, 7, 0}},
       "1:100/1 1:100/2\r\n1:396/17 2:250/7\r\n", {}},
      {"a list without AKAs removes the node's lines", "1:396/17 2:250/5\r\n1:100/1 1:100/2\r\n", {},
       "1:100/1 1:100/2\r\n", {}},
      {"the node keeps its own AKAs from its last list", "1:396/17 2:250/5\r\n", {{2, 250, 5, 0}},
       "1:396/17 2:250/5\r\n", {}},
      {"another node's AKA stays that node's", "1:100/1 2:250/5\r\n1:100/1 2:250/6\r\n",
       {{2, 250, 7, 0}, {2, 250, 5, 0}}, "1:100/1 2:250/5\r\n1:100/1 2:250/6\r\n1:396/17 2:250/7\r\n",
       {"AKA 2:250/5 is already an AKA of 1:100/1; not taken."}},
      {"another node's main address stays that node's",
       "1:100/1 1:100/2\r\n1:200/1 1:100/1\r\n1:100/1 2:2/2\r\n1:300/1 1:300/2\r\n", {{1, 100, 1, 0}},
       "1:100/1 1:100/2\r\n1:200/1 1:100/1\r\n1:100/1 2:2/2\r\n1:300/1 1:300/2\r\n",
       {"AKA 1:100/1 is the address of another node's list; not taken."}},
      {"a line whose AKA is the node goes too", "1:100/1 1:396/17\r\n", {}, "", {}},
      {"point AKAs are compared with their point", "1:100/1 1:396/17.1\r\n1:100/1 1:396/17.2\r\n",
       {{1, 396, 17, 3}}, "1:100/1 1:396/17.1\r\n1:100/1 1:396/17.2\r\n1:396/17 1:396/17.3\r\n", {}},
      {"two AKAs are written in the order given", "", {{3, 3, 3, 0}, {2, 2, 2, 0}},
       "1:396/17 3:3/3\r\n1:396/17 2:2/2\r\n", {}},
      {"other lines are kept as they are, over-long ones cut",
       "1:100/1   1:100/2 old note\r\n\r\n9:9/9 " + std::string(300, 'x') + "\r\n", {},
       "1:100/1   1:100/2 old note\r\n\r\n9:9/9 " + std::string(249, 'x') + "\r\n", {}},
      {"LF-only lines read as lines", "1:396/17 2:250/5\n1:100/1 1:100/2\n", {}, "1:100/1 1:100/2\r\n", {}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write("zandrlox.aka", c.before);
    TestRun t(dir.Path());
    EXPECT_EQ(UpdateAkaFile(t.run, c.akas, kNode), c.refused) << c.name;
    EXPECT_EQ(dir.Read("zandrlox.aka"), c.after) << c.name;
    EXPECT_TRUE(t.Lines().empty()) << c.name;
    // Nothing but the AKA file may remain, so the temporary file has to be gone after a success as
    // well.
    EXPECT_EQ(dir.List(), std::vector<std::string>{"zandrlox.aka"}) << c.name;
  }
}

// A node with a list on hand owns its address even when no line of the AKA
// file names it; the list's own node is no other node.
TEST(UpdateAkaFile, AddressOfAListOnHandIsNotTaken) {
  TempDir dir;
  dir.Write("zandrlox.aka", "");
  // The name carries the address in hex: 01 is zone 1, 069 is net 105 and 02A is node 42.
  dir.Write("filelists/0106902A.asf", "");  // 1:105/42
  dir.Write("filelists/0118C011.asf", "");  // 1:396/17 itself
  TestRun t(dir.Path());
  t.run.config.FileListPath = "filelists";
  // Only the exact address is refused. Its point 1:105/42.1 differs and is taken.
  EXPECT_EQ(UpdateAkaFile(t.run, {{1, 105, 42, 0}, {1, 105, 42, 1}}, kNode),
            std::vector<std::string>{"AKA 1:105/42 is the address of another node's list; not taken."});
  EXPECT_EQ(dir.Read("zandrlox.aka"), "1:396/17 1:105/42.1\r\n");
}

TEST(UpdateAkaFile, CreatesMissingFileAndLogsEachAka) {
  TempDir dir;
  TestRun t(dir.Path(), {2026, 3, 4, 5, 6, 7});
  t.run.config.LogEnabled = true;
  t.run.log.Open(t.disk, "zandrlox.log");
  UpdateAkaFile(t.run, {{2, 250, 6, 0}, {2, 250, 5, 0}}, kNode);
  // The log is closed before its text is read back below.
  t.run.log.Close();
  // The notice of the new file appears here and not in the log, which gets just one line per AKA,
  // in the order given.
  EXPECT_EQ(t.Lines(), std::vector<std::string>{"Creating zandrlox.aka"});
  EXPECT_EQ(dir.Read("zandrlox.aka"), "1:396/17 2:250/6\r\n1:396/17 2:250/5\r\n");
  EXPECT_EQ(dir.Read("zandrlox.log"),
            "04 Mar 26 05:06:07  Adding 2:250/6 as AKA for 1:396/17.\r\n"
            "04 Mar 26 05:06:07  Adding 2:250/5 as AKA for 1:396/17.\r\n");
}

TEST(UpdateAkaFile, MissingFileAndNoAkasLeavesAnEmptyFile) {
  TempDir dir;
  TestRun t(dir.Path());
  // Even with nothing to add the file is made, so later runs find it.
  UpdateAkaFile(t.run, {}, kNode);
  EXPECT_EQ(t.Lines(), std::vector<std::string>{"Creating zandrlox.aka"});
  EXPECT_TRUE(dir.Exists("zandrlox.aka"));
  EXPECT_EQ(dir.Read("zandrlox.aka"), "");
}

// Whatever operation fails, the file is the old one, whole, and no temporary
// file is left behind; nothing is logged for lines never committed.
TEST(UpdateAkaFile, FailureLeavesTheOldFileWhole) {
  const std::string before = "1:396/17 2:250/5\r\n1:100/1 1:100/2\r\n";
  struct Case {
    FaultyDisk::Op op;
    // The rows follow the steps of an update: open and read the old file, then open, write and
    // close the temporary one, then rename it.
    const char* path;
  } cases[] = {
      {FaultyDisk::kOpenRead, "zandrlox.aka"}, {FaultyDisk::kRead, "zandrlox.aka"},
      {FaultyDisk::kOpenWrite, "zandraka"},     {FaultyDisk::kWrite, "zandraka"},
      {FaultyDisk::kClose, "zandraka"},         {FaultyDisk::kRename, "zandraka"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write("zandrlox.aka", before);
    RealDisk real(dir.Path());
    // The faulty disk wraps the real one and fails just the operation named by the row; the run is
    // built by hand so that it works on this disk.
    FaultyDisk disk(real);
    disk.FailOn(c.op, c.path, Code(DosCode::DiskFull));
    FixedClock clock({2026, 1, 1, 0, 0, 0});
    std::ostringstream console;
    zlx::Run run(disk, clock, console);
    run.config.LogEnabled = true;
    // The log is opened on the real disk, out of reach of the planned failure, so an empty log
    // proves that nothing was logged.
    run.log.Open(real, "zandrlox.log");
    EXPECT_THROW(UpdateAkaFile(run, {{2, 250, 7, 0}}, kNode), DosError) << c.path << " op " << c.op;
    run.log.Close();
    EXPECT_EQ(dir.Read("zandrlox.aka"), before) << c.path << " op " << c.op;
    EXPECT_FALSE(dir.Exists("zandraka.$$$")) << c.path << " op " << c.op;
    // A successful update would have logged the adding of 2:250/7, so that line must wait until
    // the rename is done.
    EXPECT_EQ(dir.Read("zandrlox.log"), "") << c.path << " op " << c.op;
  }
}

TEST(UpdateAkaFile, OldTemporaryFileIsReplaced) {
  TempDir dir;
  dir.Write("zandrlox.aka", "1:100/1 1:100/2\r\n");
  // A leftover of an earlier run: its 9:9/9 line must not find its way into the new file.
  dir.Write("zandraka.$$$", "9:9/9 9:9/8\r\n");
  TestRun t(dir.Path());
  UpdateAkaFile(t.run, {}, kNode);
  EXPECT_EQ(dir.Read("zandrlox.aka"), "1:100/1 1:100/2\r\n");
  EXPECT_FALSE(dir.Exists("zandraka.$$$"));
}

TEST(FindAkaPrimary, Lookups) {
  struct Case {
    const char* address;
    // Empty when no line has the address as its AKA, which goes for an incomplete address and an
    // empty text too.
    std::optional<NodeAddress> primary;
  } cases[] = {
      {"2:250/5", NodeAddress{1, 396, 17, 0}},  // the first matching line wins
      {"1:396/17.1", NodeAddress{1, 100, 1, 0}},
      {"1:396/17", std::nullopt},  // a main address is not an AKA
      {"2:250", std::nullopt},
      {"", std::nullopt},
  };
  TempDir dir;
  // 2:250/5 stands in the first and the third line, so a lookup that took the last match would
  // give 1:200/1.
  dir.Write("zandrlox.aka", "1:396/17 2:250/5\r\n1:100/1 1:396/17.1\r\n1:200/1 2:250/5\r\n");
  TestRun t(dir.Path());
  for (const Case& c : cases) EXPECT_EQ(FindAkaPrimary(t.run, c.address), c.primary) << c.address;
}

TEST(FindAkaPrimary, MissingFileIsCreatedEmpty) {
  TempDir dir;
  TestRun t(dir.Path());
  // A lookup writes to the disk as well: a missing file is created before the answer "none" is
  // given.
  EXPECT_EQ(FindAkaPrimary(t.run, "2:250/5"), std::nullopt);
  EXPECT_TRUE(dir.Exists("zandrlox.aka"));
  EXPECT_EQ(dir.Read("zandrlox.aka"), "");
}

}  // namespace
}  // namespace zlx
