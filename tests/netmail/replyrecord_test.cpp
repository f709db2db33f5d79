// The reply as one unit: a run cut short while putting a reply in place
// leaves a record, and the next run completes it before it looks at the
// netmail; a reply cut short before its record leaves nothing to be seen,
// and its request is answered again.
#include "netmail/replyrecord.h"

#include <gtest/gtest.h>

#include <sstream>

#include "core/config.h"
#include "core/posix_disk.h"
#include "netmail/reply.h"
#include "support/faulty_disk.h"
#include "support/memory_disk.h"
#include "support/fixed_clock.h"
#include "support/replies.h"
#include "support/station.h"
#include "support/station_builder.h"
#include "support/temp_dir.h"

namespace zlx::test {
namespace {

InboundRequest Request(const std::string& source) {
  InboundRequest r;
  r.FromName = PadField("Joe User", 36);
  r.Subject = PadField("request", 72);
  r.OrigAddress = ParseAddress("1:100/5");
  r.DestAddress = ParseAddress("1:396/1");
  r.SourcePath = source;
  return r;
}

// Writes a reply of three parts to netmail\1.msg on a disk that fails the
// given operation once; returns what the run's console ended with.
std::string CutShortReply(FaultyStationRun& s, FaultyDisk::Op op, const std::string& part, int skip = 0) {
  s.dir.Write("netmail/1.msg", "the request");
  s.run.counter = 1;
  s.disk.FailOn(op, part, Code(DosCode::AccessDenied), skip);
  InboundRequest r = Request("netmail\\1.msg");
  try {
    ReplyWriter reply(s.run, r);
    for (const char* text : {"part one", "part two", "part three"}) {
      reply.Line(text);
      reply.Count(201);
      if (std::string(text) != "part three") reply.ApplyContinuationRule();
    }
    reply.Finish();
  } catch (const DosError& e) {
    return e.what();
  }
  return "";
}

std::vector<std::string> PartTexts(const TempDir& dir) {
  std::vector<std::string> texts;
  for (const std::string& name : dir.List("netmail")) {
    if (name.size() < 4 || name.substr(name.size() - 4) != ".msg") continue;
    std::string body = ReplyContent(LoadMessage(dir, "netmail/" + name).Text);
    texts.push_back(name + ":" + body.substr(0, body.find('\r')));
  }
  return texts;
}

TEST(CompleteInterruptedReply, PutsTheRestInPlaceAndRemovesTheRequest) {
  struct Case {
    const char* what;
    FaultyDisk::Op op;
    const char* part;
    int skip;
  } cases[] = {
      {"cut before any part was in place", FaultyDisk::kRename, "2.$$$", 0},
      {"cut after the first part", FaultyDisk::kRename, "3.$$$", 0},
      {"cut after the last part", FaultyDisk::kRemove, "1.msg", 0},
      {"cut before the record was removed", FaultyDisk::kRemove, "zandrlox.rpl", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FaultyStationRun s;
    EXPECT_NE(CutShortReply(s, c.op, c.part, c.skip), "");
    EXPECT_TRUE(s.dir.Exists("zandrlox.rpl"));

    StationRun next;  // a fresh run over the same files
    TestRun t(s.dir.Path());
    t.run.config = next.run().config;
    CompleteInterruptedReply(t.run);
    EXPECT_EQ(PartTexts(s.dir), (std::vector<std::string>{"2.msg:part one", "3.msg:part two",
                                                          "4.msg:part three"}));
    EXPECT_FALSE(s.dir.Exists("netmail/1.msg"));
    EXPECT_FALSE(s.dir.Exists("zandrlox.rpl"));
    EXPECT_EQ(t.Lines(), (std::vector<std::string>{
                             "Completing the reply to netmail\\1.msg that an interrupted run had written."}));
  }
}

// A unit's record (here the maintenance's, as a run cut short after it left
// it) is completed step by step; a step whose source is gone was done
// before the cut and is passed over, as is one whose file is no longer the
// one the unit saw (a list binkd brought in under that name after the cut);
// completing twice changes nothing.
TEST(CompleteInterruptedReply, DoesEveryStepOfAUnitStillToBeDone) {
  StationRun s;
  s.dir.Write("zandrctl.$$$", "3\r\n5\r\n");         // the new control file, not yet in place
  s.dir.Write("zandrlox.ctl", "2\r\n25\r\n");
  s.dir.Write("zandrlox.aka", "1:105/42 2:250/42\r\n");  // its replacement went in before the cut
  s.dir.Write("netfiles/0106902A.asf", "the list");       // to be filed
  s.dir.Write("netfiles/0118C011.bad", "set aside before the cut");
  s.dir.Write("netfiles/02118064.asf", "a list that came after the cut");
  s.dir.SetDate("netfiles/02118064.asf", {2026, 12, 22, 10, 0, 0});
  s.dir.Write("zandrlox.frq", "1:105/42 1:105/42\r\n");  // emptied by the unit
  s.dir.Write("netmail/7.$$$", "a notice");
  s.dir.Write("zandrlox.rpl",
              "REQUEST \r\nSTAMP \r\nWHAT the maintenance\r\nPART 7 netmail\\7.$$$\r\n"
              "REPLACE\tzandrctl.$$$\tzandrlox.ctl\t\t\r\nREPLACE\tzandraka.$$$\tzandrlox.aka\t\t\r\n"
              "MOVE\tnetfiles\\0106902A.asf\tfilelists\\0106902A.asf\tfilelists\\0106902A.$$$\t" +
                  FileStampText(s.t.disk, "netfiles\\0106902A.asf") +
                  "\r\n"
                  "RENAME\tnetfiles\\0118C011.asf\tnetfiles\\0118C011.bad\t\t\r\n"
                  "RENAME\tnetfiles\\02118064.asf\tnetfiles\\02118064.bad\t\t2026-12-21 09:00:00\r\n"
                  "REMOVE\t\tzandrlox.frq\t\t\r\nEND\r\n");
  for (int pass = 1; pass <= 2; ++pass) {
    SCOPED_TRACE(pass);
    TestRun t(s.dir.Path());
    t.run.config = s.run().config;
    CompleteInterruptedReply(t.run);
    EXPECT_EQ(s.dir.Read("zandrlox.ctl"), "3\r\n5\r\n");
    EXPECT_EQ(s.dir.Read("zandrlox.aka"), "1:105/42 2:250/42\r\n");
    EXPECT_EQ(s.dir.Read("filelists/0106902A.asf"), "the list");
    EXPECT_FALSE(s.dir.Exists("netfiles/0106902A.asf"));
    EXPECT_EQ(s.dir.Read("netfiles/0118C011.bad"), "set aside before the cut");
    EXPECT_EQ(s.dir.Read("netfiles/02118064.asf"), "a list that came after the cut");
    EXPECT_FALSE(s.dir.Exists("netfiles/02118064.bad"));
    EXPECT_FALSE(s.dir.Exists("zandrlox.frq"));
    EXPECT_EQ(s.dir.Read("netmail/7.msg"), "a notice");
    EXPECT_FALSE(s.dir.Exists("zandrlox.rpl"));
    EXPECT_EQ(t.Lines(), pass == 1 ? std::vector<std::string>{"Completing the maintenance that an interrupted run had written."}
                                   : std::vector<std::string>{});
  }
}

// The paths of a step are the station's settings joined with names; a line
// of three long ones is read whole, not cut at a text line's 255 bytes.
TEST(ReadReplyRecord, ReadsAStepOfLongPathsWhole) {
  MemoryDisk disk;
  const std::string dir(200, 'd');
  const std::string from = dir + "\\netfiles\\0106902A.asf", to = dir + "\\filelists\\0106902A.asf",
                    via = dir + "\\filelists\\0106902A.$$$";
  disk.Put("zandrlox.rpl", "REQUEST \r\nSTAMP \r\nMOVE\t" + from + "\t" + to + "\t" + via +
                               "\t2026-12-21 09:00:00\r\nEND\r\n");
  std::optional<ReplyRecord> record = ReadReplyRecord(disk);
  ASSERT_TRUE(record);
  EXPECT_TRUE(record->Whole);
  ASSERT_EQ(record->Steps.size(), 1u);
  EXPECT_EQ(record->Steps[0].Kind, HeldStepKind::Move);
  EXPECT_EQ(record->Steps[0].From, from);
  EXPECT_EQ(record->Steps[0].To, to);
  EXPECT_EQ(record->Steps[0].Via, via);
  EXPECT_EQ(record->Steps[0].Stamp, "2026-12-21 09:00:00");
}

// Cut short before the record is in place, the reply did not happen: its
// parts are cleared away and the request stays to be answered.
TEST(CompleteInterruptedReply, APartialReplyWithoutARecordIsRemoved) {
  struct Case {
    const char* what;
    FaultyDisk::Op op;
    const char* part;
  } cases[] = {
      {"writing the second part", FaultyDisk::kWrite, "3.$$$"},
      {"writing the record", FaultyDisk::kWrite, "zandrrpl"},
      {"putting the record in place", FaultyDisk::kRename, "zandrrpl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FaultyStationRun s;
    EXPECT_NE(CutShortReply(s, c.op, c.part), "");
    // A killed run would not have cleared up after itself: leave its parts.
    s.dir.Write("netmail/2.$$$", "a finished part of the cut reply");
    s.dir.Write("netmail/notes.$$$", "another program's file");
    TestRun t(s.dir.Path());
    t.run.config = s.run.config;
    CompleteInterruptedReply(t.run);
    EXPECT_EQ(s.dir.List("netmail"), (std::vector<std::string>{"1.msg", "notes.$$$"}));
    EXPECT_FALSE(s.dir.Exists("zandrlox.rpl"));
    EXPECT_EQ(t.Lines(), (std::vector<std::string>{
                             "Removed netmail\\2.$$$, a message an interrupted run left unfinished."}));
  }
}

TEST(CompleteInterruptedReply, ARecordWithoutItsLastLineDoesNotCount) {
  FaultyStationRun s;
  CutShortReply(s, FaultyDisk::kRename, "2.$$$");
  std::string record = s.dir.Read("zandrlox.rpl");
  ASSERT_GT(record.size(), 5u);
  s.dir.Write("zandrlox.rpl", record.substr(0, record.rfind("END")));
  TestRun t(s.dir.Path());
  t.run.config = s.run.config;
  CompleteInterruptedReply(t.run);
  EXPECT_EQ(s.dir.List("netmail"), std::vector<std::string>{"1.msg"});
  EXPECT_FALSE(s.dir.Exists("zandrlox.rpl"));
}

// A message a tosser put under a part's number while the run was down keeps
// it; the parts go in place above it, in order.
TEST(CompleteInterruptedReply, NumbersTakenMeanwhileAreLeftAlone) {
  FaultyStationRun s;
  CutShortReply(s, FaultyDisk::kRename, "2.$$$");
  s.dir.Write("netmail/3.msg", "tossed meanwhile");
  TestRun t(s.dir.Path());
  t.run.config = s.run.config;
  CompleteInterruptedReply(t.run);
  EXPECT_EQ(s.dir.Read("netmail/3.msg"), "tossed meanwhile");
  EXPECT_EQ(s.dir.List("netmail"), (std::vector<std::string>{"2.msg", "3.msg", "4.msg", "5.msg"}));
  EXPECT_EQ(ReplyContent(LoadMessage(s.dir, "netmail/4.msg").Text).substr(0, 8), "part two");
  EXPECT_EQ(ReplyContent(LoadMessage(s.dir, "netmail/5.msg").Text).substr(0, 10), "part three");
}

// After the cut the directory was renumbered and another message now has
// the request's name: it is not the request, and it stays.
TEST(CompleteInterruptedReply, AnotherMessageUnderTheRequestsNameStays) {
  FaultyStationRun s;
  s.dir.SetDate("netmail/1.msg", {2026, 12, 20, 8, 0, 0});
  CutShortReply(s, FaultyDisk::kRename, "3.$$$");
  s.dir.Write("netmail/1.msg", "renumbered into place");
  s.dir.SetDate("netmail/1.msg", {2026, 12, 22, 9, 0, 0});
  TestRun t(s.dir.Path());
  t.run.config = s.run.config;
  CompleteInterruptedReply(t.run);
  EXPECT_EQ(s.dir.Read("netmail/1.msg"), "renumbered into place");
  EXPECT_EQ(s.dir.List("netmail"), (std::vector<std::string>{"1.msg", "2.msg", "3.msg", "4.msg"}));
}

// A disk on which another program takes a part away just before the part
// would be renamed into place.
class PartTakenAway : public FaultyDisk {
 public:
  PartTakenAway(Disk& inner, std::string part) : FaultyDisk(inner), inner_(inner), part_(std::move(part)) {}
  bool RenameNew(const std::string& from, const std::string& to) override {
    if (!part_.empty() && from.ends_with(part_)) {
      inner_.Remove(from);
      part_.clear();
    }
    return FaultyDisk::RenameNew(from, to);
  }

 private:
  Disk& inner_;
  std::string part_;
};

// The reply's parts are renamed without a look first; one that is gone is
// passed over, and the rest of the reply and the request's removal go on.
TEST(CommitReply, APartTakenAwayBeforeItsRenameIsPassedOver) {
  TempDir dir;
  RealDisk real(dir.Path());
  PartTakenAway disk(real, "3.$$$");
  FixedClock clock({2026, 12, 22, 10, 30, 0});
  std::ostringstream console;
  zlx::Run run(disk, clock, console);
  BuildStation(dir, {""});
  ReadConfigFile(run.disk, run.console, run.config, run.zones);
  dir.Write("netmail/1.msg", "the request");
  run.counter = 1;
  InboundRequest r = Request("netmail\\1.msg");
  {
    ReplyWriter reply(run, r);
    for (const char* text : {"part one", "part two", "part three"}) {
      reply.Line(text);
      reply.Count(201);
      if (std::string(text) != "part three") reply.ApplyContinuationRule();
    }
    reply.Finish();
  }
  EXPECT_EQ(PartTexts(dir), (std::vector<std::string>{"2.msg:part one", "4.msg:part three"}));
  EXPECT_FALSE(dir.Exists("netmail/1.msg"));
  EXPECT_FALSE(dir.Exists("zandrlox.rpl"));
}

}  // namespace
}  // namespace zlx::test
