// The writers of a long reply's parts: every part down under its own name
// with its bytes whatever the number of writers, a name that another program
// holds given back untouched, and a writer's fault raised on the run's thread
// with nothing of the reply left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "netmail/part_writers.h"
#include "netmail/reply.h"
#include "support/replies.h"
#include "support/station.h"

namespace zlx::test {
namespace {

std::string PartName(std::size_t index) { return "netmail/" + std::to_string(index + 1) + ".$$$"; }
std::string PartBytes(std::size_t index) { return std::string(100 + index % 7, static_cast<char>('a' + index % 26)); }

TEST(PartWriters, EveryPartIsWrittenWithItsBytes) {
  for (unsigned threads : {1u, 2u, 4u}) {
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
// bytes for another number, and the file is as it was.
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
  auto reply = [](unsigned writers, const std::string& taken) {
    StationRun s;
    s.run().replyWriters = writers;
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
    const auto inLine = reply(0, taken);
    EXPECT_EQ(std::count_if(inLine.begin(), inLine.end(), [](const auto& f) { return f.first.ends_with(".msg"); }),
              61);
    EXPECT_NE(inLine.at("netmail/12.msg").find("part 11\r\n"), std::string::npos);
    EXPECT_EQ(inLine.count("netmail/62.msg"), 0u);
    if (!taken.empty()) {
      EXPECT_EQ(inLine.at("netmail/" + taken), "another program's");
    }
    for (unsigned writers : {1u, 2u, 4u}) EXPECT_EQ(reply(writers, taken), inLine) << writers << " writers";
  }
}

// A part that cannot be written on a writer ends the run with its error; no
// part of the reply is left, in place or not, and another program's file
// under one of its names stays.
TEST(ReplyWriter, AFaultOnAWriterLeavesNothingOfTheReply) {
  for (const char* failing : {"\\9.$$$", "\\61.$$$"}) {
    SCOPED_TRACE(failing);
    FaultyStationRun s;
    s.disk.ShareByThreads();
    s.run.replyWriters = 2;
    s.run.config.MaxReply = 0;
    s.dir.Write("netmail/20.$$$", "another program's");
    s.disk.FailOn(FaultyDisk::kWrite, failing, Code(DosCode::DiskFull));
    InboundRequest r = RequestFrom(ParseAddress("1:100/5"));
    EXPECT_EQ(CodeOf([&] {
                ReplyWriter writer(s.run, r);
                for (int part = 0; part < 60; ++part) {
                  writer.Line("part " + std::to_string(part));
                  writer.Count(201);
                  writer.ApplyContinuationRule();
                }
                writer.Finish();
              }),
              Code(DosCode::DiskFull));
    EXPECT_EQ(s.dir.List("netmail"), std::vector<std::string>{"20.$$$"});
    EXPECT_EQ(s.dir.Read("netmail/20.$$$"), "another program's");
    EXPECT_FALSE(s.dir.Exists("zandrlox.rpl"));
  }
}

}  // namespace
}  // namespace zlx::test
