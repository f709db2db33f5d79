// Tests of the dispatcher: what a reply holds and in which order, the barred
// sender, continuation while copying results and before commands.
#include "service/dispatch.h"

#include <gtest/gtest.h>

#include "filelists/format.h"
#include "service/search/rules.h"
#include "support/replies.h"
#include "support/requests.h"
#include "support/station.h"

namespace zlx::test {
namespace {

// The result of PROG with no term over ListOfFiles(count).
std::string AllFilesResult(int count) {
  std::string text = ">>> Search result for: PROG \r\n\r\n*** Lst, 1:396/17, 5\r\n\r\n-+- File Section: S\r\n";
  for (int i = 1; i <= count; ++i) {
    std::string name = "FILE" + std::to_string(i) + ".ZIP";
    text += name + std::string(30 - name.size(), ' ') + "93/01/01         1\r\n     d\r\n";
  }
  return text;
}

std::string Unknown(const std::string& argument) { return ">>> Unknown Command: " + argument + "\r\n\r\n"; }

bool NoResultFileLeft(const TempDir& dir) {
  for (const std::string& name : dir.List())
    if (name.rfind("tmp", 0) == 0) return false;
  return true;
}

TEST(ServeRequest, ARequestWithoutCommandsGetsOnlyTheClosing) {
  StationRun s;
  s.run().counter = 10;
  InboundRequest r = RequestWith({}, {});
  ServeRequest(s.run(), r, {});
  bool continued = true;
  EXPECT_EQ(ReplyContent(LoadMessage(s.dir, "netmail/11.msg").Text, &continued), "\r\n");
  EXPECT_FALSE(continued);
  EXPECT_EQ(s.run().counter, 11);
  EXPECT_EQ(s.dir.List("netmail"), std::vector<std::string>{"11.msg"});
}

TEST(ServeRequest, SearchesInMessageOrderThenCommandsNewestFirst) {
  StationRun s;
  s.dir.Write("filelists/0118C011.asf", ListOfFiles(2));
  // Message lines: Hello there, PROG FILE1, second, WHAT NOTHING.
  InboundRequest r = RequestWith({{SearchKind::Prog, "FILE1"}, {SearchKind::What, "NOTHING"}},
                             {{CommandCode::Unknown, "HELLO THERE"}, {CommandCode::Unknown, "SECOND"}});
  ServeRequest(s.run(), r, BuildFileListCatalogue(s.run().disk, "filelists"));
  std::string prog = ">>> Search result for: PROG FILE1\r\n\r\n*** Lst, 1:396/17, 5\r\n\r\n-+- File Section: S\r\n"
                     "FILE1.ZIP                     93/01/01         1\r\n     d\r\n";
  EXPECT_EQ(ReplyContent(LoadMessage(s.dir, "netmail/1.msg").Text),
            prog + "\r\n\r\n" + NoMatchFile(">>> Search result for: WHAT NOTHING") + "\r\n\r\n" +
                Unknown("SECOND") + Unknown("HELLO THERE") + "\r\n");
  EXPECT_TRUE(NoResultFileLeft(s.dir));
  EXPECT_EQ(s.t.Lines(), std::vector<std::string>{"Scanning filelists\\0118C011.asf"});
}

TEST(ServeRequest, ABarredSenderGetsOnlyTheRefusal) {
  StationRun s;
  s.dir.Write("zandrlox.rte", "BAR 1:100/5\r\nNORM ALL\r\n");
  s.dir.Write("filelists/0118C011.asf", ListOfFiles(2));
  InboundRequest r = RequestWith({{SearchKind::Prog, "FILE"}}, {{CommandCode::Unknown, "HELLO"}, {CommandCode::ListNodes, ""}});
  ServeRequest(s.run(), r, BuildFileListCatalogue(s.run().disk, "filelists"));
  StoredMessage m = LoadMessage(s.dir, "netmail/1.msg");
  EXPECT_EQ(ReplyContent(m.Text),
            "This server has been configured not to process any requests from your node.\r\n\r\n\r\n");
  EXPECT_EQ(m.Header.Attribute, 0x0180);  // BAR is delivered like NORM
  EXPECT_TRUE(r.SearchList.empty());
  EXPECT_TRUE(r.CommandList.empty());
  EXPECT_TRUE(s.t.Lines().empty());  // no list scanned
  EXPECT_TRUE(NoResultFileLeft(s.dir));
}

TEST(ServeRequest, EmptyCatalogueGivesNoMatchesForEverySearch) {
  StationRun s;
  InboundRequest r = RequestWith({{SearchKind::Prog, "A"}, {SearchKind::Keyword, "B"}, {SearchKind::Key, "C"}}, {});
  ServeRequest(s.run(), r, {});
  EXPECT_EQ(ReplyContent(LoadMessage(s.dir, "netmail/1.msg").Text),
            NoMatchFile(">>> Search result for: PROG A") + "\r\n\r\n" +
                NoMatchFile(">>> Search result for: KEYWORD B") + "\r\n\r\n" +
                NoMatchFile(">>> Search result for: KEY C") + "\r\n\r\n\r\n");
  EXPECT_TRUE(NoResultFileLeft(s.dir));
}

TEST(ServeRequest, LongResultsContinueAfterThe201stCopiedLine) {
  StationRun s;
  s.run().counter = 50;
  s.dir.Write("filelists/0118C011.asf", ListOfFiles(123));  // 5 + 246 = 251 result lines
  InboundRequest r = RequestWith({{SearchKind::Prog, ""}}, {{CommandCode::Unknown, "AFTER"}});
  ServeRequest(s.run(), r, BuildFileListCatalogue(s.run().disk, "filelists"));

  const std::string result = AllFilesResult(123);
  std::size_t cr201 = 0;
  for (int i = 0; i < 201; ++i) cr201 = result.find('\r', i == 0 ? 0 : cr201 + 1);
  bool continued = false;
  EXPECT_EQ(ReplyContent(LoadMessage(s.dir, "netmail/51.msg").Text, &continued), result.substr(0, cr201 + 1));
  EXPECT_TRUE(continued);
  StoredMessage second = LoadMessage(s.dir, "netmail/52.msg");
  EXPECT_EQ(second.Text.substr(0, 41), "\x01INTL 1:100/5 1:396/1\r\n\x01PID: ZLOX 1.10\r\n\n");
  EXPECT_EQ(ReplyContent(second.Text, &continued), result.substr(cr201 + 1) + "\r\n\r\n" + Unknown("AFTER") + "\r\n");
  EXPECT_FALSE(continued);
  EXPECT_EQ(second.Subject(), "Inquiry results.");
  EXPECT_EQ(s.run().counter, 52);
  EXPECT_TRUE(NoResultFileLeft(s.dir));
}

TEST(ServeRequest, CommandsContinueTheReplyOnceTheBudgetIsPassed) {
  StationRun s;
  std::vector<CommandEntry> commands;
  for (int i = 1; i <= 150; ++i) commands.push_back({CommandCode::Unknown, "LINE " + std::to_string(i)});
  InboundRequest r = RequestWith({}, commands);
  ServeRequest(s.run(), r, {});
  // Newest first; every block counts 2, so 101 blocks pass 200 and the 102nd
  // starts the next message.
  std::string first, second;
  for (int i = 150; i >= 50; --i) first += Unknown("LINE " + std::to_string(i));
  for (int i = 49; i >= 1; --i) second += Unknown("LINE " + std::to_string(i));
  bool continued = false;
  EXPECT_EQ(ReplyContent(LoadMessage(s.dir, "netmail/1.msg").Text, &continued), first);
  EXPECT_TRUE(continued);
  EXPECT_EQ(ReplyContent(LoadMessage(s.dir, "netmail/2.msg").Text, &continued), second + "\r\n");
  EXPECT_FALSE(continued);
  EXPECT_FALSE(s.dir.Exists("netmail/3.msg"));
}

TEST(ServeRequest, CountedResultLinesAndCommandBlocksShareTheBudget) {
  StationRun s;
  s.dir.Write("filelists/0118C011.asf", ListOfFiles(97));  // 5 + 194 = 199 result lines
  InboundRequest r = RequestWith({{SearchKind::Prog, ""}}, {{CommandCode::Unknown, "B"}, {CommandCode::Unknown, "A"}});
  ServeRequest(s.run(), r, BuildFileListCatalogue(s.run().disk, "filelists"));
  // 199 after the results (the two empty lines after them are not counted),
  // 201 after A, so B goes into the next message.
  bool continued = false;
  EXPECT_EQ(ReplyContent(LoadMessage(s.dir, "netmail/1.msg").Text, &continued),
            AllFilesResult(97) + "\r\n\r\n" + Unknown("A"));
  EXPECT_TRUE(continued);
  EXPECT_EQ(ReplyContent(LoadMessage(s.dir, "netmail/2.msg").Text), Unknown("B") + "\r\n");
}

TEST(ServeRequest, ThousandsOfSearchesAreServedInOneReplyChain) {
  StationRun s("MAXREPLY 0\r\n");  // no limit to the reply's length
  s.dir.Write("filelists/0118C011.asf", ListOfFiles(3));
  std::vector<SearchEntry> searches;
  std::string expected;
  for (int i = 0; i < 3000; ++i) {
    std::string term = "FILE" + std::to_string(i % 5);
    searches.push_back({SearchKind::Prog, term});
    bool hit = i % 5 >= 1 && i % 5 <= 3;
    std::string name = "FILE" + std::to_string(i % 5) + ".ZIP";
    expected += hit ? ">>> Search result for: PROG " + term + "\r\n\r\n*** Lst, 1:396/17, 5\r\n\r\n"
                      "-+- File Section: S\r\n" + name + std::string(30 - name.size(), ' ') +
                      "93/01/01         1\r\n     d\r\n"
                    : NoMatchFile(">>> Search result for: PROG " + term);
    expected += "\r\n\r\n";
  }
  InboundRequest r = RequestWith(searches, {});
  ServeRequest(s.run(), r, BuildFileListCatalogue(s.run().disk, "filelists"));
  int count = 0;
  EXPECT_EQ(JoinedReply(s.dir, "netmail", 1, &count), expected + "\r\n");
  EXPECT_EQ(count, s.run().counter);
  EXPECT_GT(count, 50);
  EXPECT_TRUE(NoResultFileLeft(s.dir));
  EXPECT_EQ(s.t.Lines().size(), 1u);  // the list is read once
}

// The result of PROG term over ListOfFiles(count).
std::string FilesResult(const std::string& term, int count) {
  std::string text = ">>> Search result for: PROG " + term + "\r\n";
  std::string lines;
  for (int i = 1; i <= count; ++i) {
    std::string name = "FILE" + std::to_string(i) + ".ZIP";
    if (name.find(term) == std::string::npos) continue;
    lines += name + std::string(30 - name.size(), ' ') + "93/01/01         1\r\n     d\r\n";
  }
  if (lines.empty()) return NoMatchFile(text.substr(0, text.size() - 2));
  return text + "\r\n*** Lst, 1:396/17, 5\r\n\r\n-+- File Section: S\r\n" + lines;
}

// Results are taken into the reply from memory when they fit in the search's
// buffers and from their result files when they outgrew them; either way, and
// mixed in one reply, the reply is the same, and no result file is left, not
// even one an earlier run left behind.
TEST(ServeRequest, ResultsFromMemoryAndFromResultFilesMakeTheSameReply) {
  struct Case {
    const char* what;
    int files;
    std::vector<std::string> terms;
  };
  const Case cases[] = {
      {"all held", 30, {"FILE1", "NOTHING", "FILE2"}},
      // 300 commands share 1 MB of buffers: 3.5 kB each, and the commands
      // without a term hit all 300 files, 17 kB.
      {"some too large to hold", 300, std::vector<std::string>(300, "")},
      {"held and written, mixed", 300, {}},
      {"one result of 1.1 MB", 19000, {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StationRun s("MAXREPLY 0\r\n");
    s.dir.Write("filelists/0118C011.asf", ListOfFiles(c.files));
    s.dir.Write("tmp1.$$$", "left by an earlier run");
    std::vector<std::string> terms = c.terms;
    if (terms.empty())
      for (int i = 0; i < 300; ++i) terms.push_back(i % 3 == 0 ? "" : "FILE" + std::to_string(i % 10) + "9");
    std::vector<SearchEntry> searches;
    std::string expected;
    for (const std::string& term : terms) {
      searches.push_back({SearchKind::Prog, term});
      expected += FilesResult(term, c.files) + "\r\n\r\n";
    }
    InboundRequest r = RequestWith(searches, {});
    ServeRequest(s.run(), r, BuildFileListCatalogue(s.run().disk, "filelists"));
    int count = 0;
    EXPECT_EQ(JoinedReply(s.dir, "netmail", 1, &count), expected + "\r\n");
    EXPECT_EQ(count, s.run().counter);
    EXPECT_TRUE(NoResultFileLeft(s.dir));
  }
}

// Hits are written once: results that fit in the search's buffers go from
// memory into the reply, and no result file is made for them.
TEST(ServeRequest, ResultsThatFitAreWrittenOnlyIntoTheReply) {
  FaultyStationRun s;
  s.dir.Write("filelists/0118C011.asf", ListOfFiles(150));
  InboundRequest r = RequestWith({{SearchKind::Prog, "FILE"}, {SearchKind::What, "X"}}, {});
  s.disk.FailOn(FaultyDisk::kOpenWrite, "tmp", Code(DosCode::DiskFull));
  ServeRequest(s.run, r, BuildFileListCatalogue(s.disk, "filelists"));
  int count = 0;
  EXPECT_EQ(JoinedReply(s.dir, "netmail", 1, &count),
            FilesResult("FILE", 150) + "\r\n\r\n" + NoMatchFile(">>> Search result for: WHAT X") + "\r\n\r\n\r\n");
  EXPECT_EQ(count, 2);
}

// A failure anywhere on the way (a result that outgrew the buffers being
// written or read back or deleted, a part of the reply being made) leaves
// none of the reply's messages, and neither the results held in memory nor
// the parts already written appear anywhere: also where the parts are
// written, and the result files removed, on threads of their own.
TEST(ServeRequest, AFailureOnTheWayLeavesNoHalfWrittenReply) {
  struct Case {
    const char* what;
    int files;  // 19 000 files: PROG FILE's result outgrows its buffer
    FaultyDisk::Op op;
    const char* path;
    DosCode code;
  };
  const Case cases[] = {
      {"writing a result file", 19000, FaultyDisk::kOpenWrite, "tmp2.$$$", DosCode::DiskFull},
      {"appending to it", 19000, FaultyDisk::kWrite, "tmp2.$$$", DosCode::DiskFull},
      {"reading it back", 19000, FaultyDisk::kRead, "tmp2.$$$", DosCode::ReadFault},
      {"deleting it", 19000, FaultyDisk::kRemove, "tmp2.$$$", DosCode::AccessDenied},
      {"the second part, results held", 150, FaultyDisk::kOpenWrite, "\\2.$$$", DosCode::DiskFull},
      {"the second part, results written", 19000, FaultyDisk::kOpenWrite, "\\2.$$$", DosCode::DiskFull},
  };
  for (bool threads : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (threads ? ", on threads" : ""));
      FaultyStationRun s("MAXREPLY 0\r\n");
      if (threads) s.disk.ShareByThreads();
      s.dir.Write("filelists/0118C011.asf", ListOfFiles(c.files));
      InboundRequest r = RequestWith({{SearchKind::Prog, "FILE"}, {SearchKind::What, "X"}}, {});
      s.disk.FailOn(c.op, c.path, Code(c.code));
      EXPECT_EQ(CodeOf([&] { ServeRequest(s.run, r, BuildFileListCatalogue(s.disk, "filelists")); }), Code(c.code));
      EXPECT_TRUE(s.dir.List("netmail").empty());
    }
}

}  // namespace
}  // namespace zlx::test
