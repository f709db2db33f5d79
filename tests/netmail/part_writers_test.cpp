// The writers of a long reply's parts: every part down under its own name
// with its bytes whatever the number of writers, a name that another program
// holds given back untouched, a writer's fault raised on the run's thread
// with nothing of the reply left behind, and the writers' directories after
// a run cut short.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "core/config.h"
#include "netmail/part_writers.h"
#include "netmail/reply.h"
#include "netmail/replyrecord.h"
#include "support/replies.h"
#include "support/station.h"

namespace zlx::test {
namespace {

std::string PartName(std::size_t index) { return "netmail/" + std::to_string(index + 1) + ".$$$"; }
std::string PartBytes(std::size_t index) { return std::string(100 + index % 7, static_cast<char>('a' + index % 26)); }

TEST(PartWriters, EveryPartIsWrittenWithItsBytes) {
  for (unsigned threads : {1u, 2u, 4u, 8u}) {
    for (std::size_t parts : {std::size_t{1}, 3 * PartWriters::kWaiting + 1}) {
      SCOPED_TRACE(std::to_string(threads) + " writers, " + std::to_string(parts) + " parts");
      TempDir dir;
      dir.MakeDir("netmail");
      RealDisk disk(dir.Path());
      PartWriters writers(disk, threads);
      ASSERT_TRUE(writers.Started());
      for (std::size_t i = 0; i < parts; ++i) writers.Write(i, PartName(i), PartBytes(i));
      EXPECT_TRUE(writers.Finish().empty());
      EXPECT_EQ(dir.List("netmail").size(), parts);
      for (std::size_t i = 0; i < parts; ++i) EXPECT_EQ(dir.Read(PartName(i)), PartBytes(i)) << i;
    }
  }
}

// Another program's file under a part's name: the part comes back with its
// bytes to be written under another name, and the file is as it was.
TEST(PartWriters, ANameInUseIsGivenBack) {
  TempDir dir;
  dir.Write("netmail/5.$$$", "another program's");
  RealDisk disk(dir.Path());
  PartWriters writers(disk, 2);
  for (std::size_t i = 0; i < 8; ++i) writers.Write(i, PartName(i), PartBytes(i));
  std::vector<RefusedPart> refused = writers.Finish();
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].Index, 4u);
  EXPECT_EQ(refused[0].Bytes, PartBytes(4));
  EXPECT_EQ(dir.Read("netmail/5.$$$"), "another program's");
  EXPECT_EQ(dir.List("netmail").size(), 8u);
}

// A fault on a writer ends the handing over or the finish with its DOS
// error; the parts not written are told, so that their names are not
// removed as the reply's.
TEST(PartWriters, AWritersFaultIsRaisedOnTheRunsThread) {
  struct Case {
    FaultyDisk::Op op;
    int code;
  } cases[] = {{FaultyDisk::kOpenWrite, Code(DosCode::AccessDenied)},
               {FaultyDisk::kWrite, Code(DosCode::DiskFull)},
               {FaultyDisk::kClose, Code(DosCode::DiskFull)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    TempDir dir;
    dir.MakeDir("netmail");
    RealDisk real(dir.Path());
    FaultyDisk disk(real);
    disk.ShareByThreads();
    disk.FailOn(c.op, "netmail/3.$$$", c.code);
    PartWriters writers(disk, 2);
    const std::size_t parts = 4 * PartWriters::kWaiting;
    std::size_t handed = 0;
    int raised = CodeOf([&] {
      for (; handed < parts; ++handed) writers.Write(handed, PartName(handed), PartBytes(handed));
      writers.Finish();
    });
    EXPECT_EQ(raised, c.code);
    std::vector<std::size_t> notWritten = writers.Stop();
    for (std::size_t i : notWritten) EXPECT_FALSE(dir.Exists(PartName(i))) << i;
    const std::set<std::size_t> skipped(notWritten.begin(), notWritten.end());
    for (std::size_t i = 0; i < handed; ++i) {
      if (!skipped.count(i) && i != 2) {
        EXPECT_EQ(dir.Read(PartName(i)), PartBytes(i)) << i;
      }
    }
  }
}

// A reply of many parts: the same messages, byte for byte, whether its parts
// are written on the run's thread or on writers of their own. A part whose
// temporary name another program holds keeps its number.
TEST(ReplyWriter, ALongReplyIsTheSameWithAndWithoutWriters) {
  auto reply = [](unsigned processors, const std::string& taken) {
    StationRun s;
    s.run().processors = processors;
    s.run().config.MaxReply = 0;
    if (!taken.empty()) s.dir.Write("netmail/" + taken, "another program's");
    InboundRequest r = RequestFrom(ParseAddress("1:100/5"));
    {
      ReplyWriter writer(s.run(), r);
      for (int part = 0; part < 60; ++part) {
        writer.Line("part " + std::to_string(part));
        writer.Count(201);
        writer.ApplyContinuationRule();
      }
      writer.Finish();
    }
    std::map<std::string, std::string> files = s.dir.Snapshot();
    EXPECT_FALSE(s.dir.Exists("zandrlox.rpl"));
    return files;
  };
  for (const std::string taken : {"", "12.$$$"}) {
    SCOPED_TRACE(taken);
    const auto inLine = reply(1, taken);
    EXPECT_EQ(std::count_if(inLine.begin(), inLine.end(), [](const auto& f) { return f.first.ends_with(".msg"); }),
              61);
    EXPECT_NE(inLine.at("netmail/12.msg").find("part 11\r\n"), std::string::npos);
    EXPECT_EQ(inLine.count("netmail/62.msg"), 0u);
    if (!taken.empty()) {
      EXPECT_EQ(inLine.at("netmail/" + taken), "another program's");
    }
    for (unsigned processors : {2u, 4u, 8u, 16u})
      EXPECT_EQ(reply(processors, taken), inLine) << processors << " processors";
  }
}

// A link planted under a writer's directory name would send the parts it
// writes into the directory it points to (on another file system, committing
// them in one step then fails part-way): the link goes, the directory is made
// in its place, and the reply is whole in the netmail directory.
TEST(ReplyWriter, AWritersDirectoryIsNeverALink) {
  StationRun s;
  s.dir.MakeDir("elsewhere");
  std::filesystem::create_directory_symlink(s.dir / "elsewhere", s.dir / "netmail/zandrw1.$$$");
  s.run().processors = 2;
  s.run().config.MaxReply = 0;
  InboundRequest r = RequestFrom(ParseAddress("1:100/5"));
  {
    ReplyWriter writer(s.run(), r);
    for (int part = 0; part < 30; ++part) {
      writer.Line("part " + std::to_string(part));
      writer.Count(201);
      writer.ApplyContinuationRule();
    }
    writer.Finish();
  }
  EXPECT_TRUE(s.dir.List("elsewhere").empty());
  EXPECT_FALSE(std::filesystem::is_symlink(s.dir / "netmail/zandrw1.$$$"));
  for (int n = 1; n <= 31; ++n) EXPECT_TRUE(s.dir.Exists("netmail/" + std::to_string(n) + ".msg")) << n;
}

// Writes a reply of `parts` parts, "part 0", "part 1", ..., to the request
// in netmail\1.msg on writers of its own; a fault the disk was told of ends
// it with its DOS error (returned; 0 when none).
int LongReply(FaultyStationRun& s, int parts) {
  s.disk.ShareByThreads();
  s.run.processors = 2;
  s.run.config.MaxReply = 0;
  s.dir.Write("netmail/1.msg", "the request");
  s.run.counter = 1;
  InboundRequest r = RequestFrom(ParseAddress("1:100/5"));
  r.SourcePath = "netmail\\1.msg";
  return CodeOf([&] {
    ReplyWriter writer(s.run, r);
    for (int part = 0; part < parts; ++part) {
      writer.Line("part " + std::to_string(part));
      if (part + 1 < parts) {
        writer.Count(201);
        writer.ApplyContinuationRule();
      }
    }
    writer.Finish();
  });
}

// The files below netmail, each with its bytes (directories as "name/").
std::map<std::string, std::string> NetmailFiles(const TempDir& dir) {
  std::map<std::string, std::string> files;
  for (const auto& [name, bytes] : dir.Snapshot())
    if (name.rfind("netmail/", 0) == 0) files[name] = bytes;
  return files;
}

// A part that cannot be written on a writer ends the run with its error; no
// part of the reply is left, in place or not, and another program's files
// under its names stay, beside the messages and in the writers' directories.
TEST(ReplyWriter, AFaultOnAWriterLeavesNothingOfTheReply) {
  for (const char* failing : {"\\9.$$$", "\\61.$$$"}) {
    SCOPED_TRACE(failing);
    FaultyStationRun s;
    const std::vector<std::string> foreign = {"netmail/20.$$$", "netmail/zandrw1.$$$/20.$$$",
                                              "netmail/zandrw2.$$$/20.$$$"};
    for (const std::string& name : foreign) s.dir.Write(name, "another program's");
    s.disk.FailOn(FaultyDisk::kWrite, failing, Code(DosCode::DiskFull));
    EXPECT_EQ(LongReply(s, 60), Code(DosCode::DiskFull));
    std::map<std::string, std::string> left = {{"netmail/", ""},
                                               {"netmail/1.msg", "the request"},
                                               {"netmail/zandrw1.$$$/", ""},
                                               {"netmail/zandrw2.$$$/", ""}};
    for (const std::string& name : foreign) left[name] = "another program's";
    EXPECT_EQ(NetmailFiles(s.dir), left);
    EXPECT_FALSE(s.dir.Exists("zandrlox.rpl"));
  }
}

// A reply whose parts were written in the writers' directories is put in
// place by the next run when the run was cut short after its record, and
// cleared away with the directories when it was cut short before.
TEST(CompleteInterruptedReply, PartsInTheWritersDirectories) {
  std::vector<std::string> placed;
  for (int n = 2; n <= 13; ++n) placed.push_back("netmail/" + std::to_string(n) + ".msg");
  {
    SCOPED_TRACE("cut while the parts were put in place");
    FaultyStationRun s;
    s.disk.FailOn(FaultyDisk::kRename, "\\10.$$$", Code(DosCode::AccessDenied));
    EXPECT_EQ(LongReply(s, 12), Code(DosCode::AccessDenied));
    ASSERT_TRUE(s.dir.Exists("zandrlox.rpl"));
    TestRun t(s.dir.Path());
    t.run.config = s.run.config;
    CompleteInterruptedReply(t.run);
    std::vector<std::string> names;
    for (const auto& [name, bytes] : NetmailFiles(s.dir)) {
      if (name == "netmail/") continue;
      names.push_back(name);
      const int n = std::stoi(name.substr(8));
      EXPECT_NE(bytes.find("part " + std::to_string(n - 2) + "\r\n"), std::string::npos) << name;
    }
    std::sort(placed.begin(), placed.end());
    EXPECT_EQ(names, placed);
    EXPECT_FALSE(s.dir.Exists("zandrlox.rpl"));
  }
  {
    SCOPED_TRACE("cut while the parts were written");
    TempDir dir;
    dir.Write("netmail/1.msg", "the request");
    dir.Write("netmail/zandrw1.$$$/7.$$$", "a finished part");
    dir.Write("netmail/zandrw2.$$$/8.$$$", "a finished part");
    dir.Write("netmail/zandrw2.$$$/notes.txt", "another program's");
    BuildStation(dir);
    TestRun t(dir.Path());
    ReadConfigFile(t.run.disk, t.run.console, t.run.config, t.run.zones);
    t.console.str("");
    CompleteInterruptedReply(t.run);
    EXPECT_EQ(NetmailFiles(dir), (std::map<std::string, std::string>{
                                     {"netmail/", ""},
                                     {"netmail/1.msg", "the request"},
                                     {"netmail/zandrw2.$$$/", ""},
                                     {"netmail/zandrw2.$$$/notes.txt", "another program's"}}));
    EXPECT_EQ(t.Lines(), (std::vector<std::string>{
                             "Removed netmail\\zandrw1.$$$\\7.$$$, a message an interrupted run left unfinished.",
                             "Removed netmail\\zandrw2.$$$\\8.$$$, a message an interrupted run left unfinished."}));
  }
}

}  // namespace
}  // namespace zlx::test
