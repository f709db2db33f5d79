// The help, registration-information and message-of-the-day texts in
// replies, and the start-up check of the files a run needs.
#include "service/texts.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "server.h"
#include "support/station.h"

namespace zlx {
namespace {

using test::Station;

// The reply text after the kludge lines, up to the tear line.
std::string ReplyText(const test::StoredMessage& m) {
  std::string text = m.Text;
  // Everything up to and including this line is dropped, so the comparisons depend neither on the
  // message header nor on the kludges before it.
  std::size_t pid = text.find("\x01PID: ZLOX 1.10\r\n");
  std::size_t tear = text.find("--- Zanderlox V1.10  \r\n");
  // ADD_FAILURE marks the test as failed without ending it, so the return is needed: adding the
  // line's length to npos would wrap round to a small offset. The whole text goes back, to show up
  // in the caller's comparison.
  if (pid == std::string::npos || tear == std::string::npos) {
    ADD_FAILURE() << "no kludges or tear line";
    return text;
  }
  pid += std::string("\x01PID: ZLOX 1.10\r\n").size();
  return text.substr(pid, tear - pid);
}

// One reply to 1:105/42 made of the given blocks.
void Reply(Station& s, const std::vector<void (*)(zlx::Run&, ReplyWriter&)>& blocks) {
  // The blocks share one writer and run in the order given. The replies are read from disk only
  // after Finish, so callers look at the station's messages once this returns.
  InboundRequest request = test::RequestFrom(NodeAddress{1, 105, 42, 0});
  ReplyWriter reply(s.run(), request);
  for (auto block : blocks) block(s.run(), reply);
  reply.Finish();
}

// Both ends are included, so (1, 200) gives 200 lines. The numbers are not padded, and each line
// ends with CR LF, the last one too.
std::string NumberedLines(int from, int to) {
  std::string text;
  for (int n = from; n <= to; ++n) text += "Help line " + std::to_string(n) + "\r\n";
  return text;
}

TEST(HelpBlock, LongHelpTextIsContinuedOverThreeMessages) {
  Station s;
  s.dir.Write("zandrhlp.txt", NumberedLines(1, 450));
  Reply(s, {HelpBlock});
  // An assertion rather than an expectation, since the checks below open these three messages by
  // name.
  ASSERT_EQ(s.Messages(), (std::vector<std::string>{"1.msg", "2.msg", "3.msg"}));
  // The marker starts with its own CR LF, after the CR the cut line has kept. Taking the marker
  // out and joining the parts gives back the file's bytes, LF included.
  const std::string kContinued = "\r\nCONTINUED...\r\n\r\n";
  // A continuation falls right after the CR of the 201st line; its LF opens the next message.
  EXPECT_EQ(ReplyText(s.Message("1.msg")),
            NumberedLines(1, 200) + "Help line 201\r" + kContinued);
  EXPECT_EQ(ReplyText(s.Message("2.msg")), "\n" + NumberedLines(202, 401) + "Help line 402\r" + kContinued);
  EXPECT_EQ(ReplyText(s.Message("3.msg")), "\n" + NumberedLines(403, 450) + "\r\n\r\n");
  // Each part is a message of its own, so the continuations must carry the subject and the
  // destination node as well.
  for (const char* name : {"1.msg", "2.msg", "3.msg"}) {
    test::StoredMessage m = s.Message(name);
    EXPECT_EQ(m.Subject(), "Inquiry results.");
    EXPECT_EQ(m.Header.DestNode, 42);
  }
}

// Both blocks add one line end after the file's text, whether or not the text already ends with
// one. Text ending in CR LF is therefore followed by an empty line, and text without it just has
// its last line closed.
TEST(TextBlocks, CopiedByteForByteWithOneLineEnd) {
  struct Case {
    const char* what;
    std::string file;
    std::string text;
    void (*block)(zlx::Run&, ReplyWriter&);
    std::string reply;  // the block's text, before the reply's closing empty line
    // LineBudget after the block: the line ends copied from the file, without the one the block
    // adds. "Line one\r\nLine two" gives 1, and with a final line end 2; what follows Ctrl-Z does
    // not count.
    int budget;
  } cases[] = {
      {"help ending with a line end", "zandrhlp.txt", "Line one\r\nLine two\r\n", HelpBlock,
       "Line one\r\nLine two\r\n\r\n", 2},
      {"help without a final line end", "zandrhlp.txt", "Line one\r\nLine two", HelpBlock,
       "Line one\r\nLine two\r\n", 1},
      {"help with blank lines and tabs", "zandrhlp.txt", "\tA\r\n\r\n  B \r\n", HelpBlock,
       "\tA\r\n\r\n  B \r\n\r\n", 3},
      {"help cut at Ctrl-Z", "zandrhlp.txt", "Shown\r\n\x1aHidden\r\n", HelpBlock, "Shown\r\n\r\n", 1},
      {"empty help", "zandrhlp.txt", "", HelpBlock, "\r\n", 0},
      {"registration information", "zandrreg.txt", "Send REGISTER.\r\n", InfoBlock,
       "Send REGISTER.\r\n\r\n", 1},
  };
  for (const Case& c : cases) {
    // A new station for each case keeps the reply at 1.msg and the texts of earlier cases out of
    // it.
    Station s;
    s.dir.Write(c.file, c.text);
    InboundRequest request = test::RequestFrom(NodeAddress{1, 105, 42, 0});
    ReplyWriter reply(s.run(), request);
    c.block(s.run(), reply);
    // Read before Finish, so that the count is the block's work alone.
    EXPECT_EQ(reply.LineBudget, c.budget) << c.what;
    reply.Finish();
    EXPECT_EQ(ReplyText(s.Message("1.msg")), c.reply + "\r\n") << c.what;
  }
}

TEST(HelpBlock, TwoHelpCommandsCopyTheTextTwice) {
  Station s;
  s.dir.Write("zandrhlp.txt", "Help\r\n");
  Reply(s, {HelpBlock, HelpBlock});
  // Each copy brings its own added line end; the last CR LF is the reply's closing empty line.
  EXPECT_EQ(ReplyText(s.Message("1.msg")), "Help\r\n\r\nHelp\r\n\r\n\r\n");
}

TEST(MotdBlock, EmptyLineThenTheTextUpToCtrlZ) {
  Station s;
  s.dir.Write("motd.txt", "Welcome!\r\nNew lists daily.\x1a" "Not shown\r\n");
  s.run().config.MotdFileName = "motd.txt";
  InboundRequest request = test::RequestFrom(NodeAddress{1, 105, 42, 0});
  ReplyWriter reply(s.run(), request);
  MotdBlock(s.run(), reply);
  // Two lines were copied, yet the count stays at 0: unlike help text, the message of the day does
  // not use up the budget that leads to a continuation.
  EXPECT_EQ(reply.LineBudget, 0);
  reply.Finish();
  EXPECT_EQ(ReplyText(s.Message("1.msg")), "\r\nWelcome!\r\nNew lists daily.\r\n\r\n");
}

TEST(MotdBlock, LongMotdIsNeverContinued) {
  Station s;
  // 300 lines are well past the 201st, where a help text would have been broken.
  s.dir.Write("motd.txt", NumberedLines(1, 300));
  s.run().config.MotdFileName = "motd.txt";
  Reply(s, {MotdBlock});
  EXPECT_EQ(s.Messages(), std::vector<std::string>{"1.msg"});
  EXPECT_EQ(ReplyText(s.Message("1.msg")), "\r\n" + NumberedLines(1, 300) + "\r\n\r\n");
}

TEST(MotdBlock, NothingWithoutAMotdFile) {
  Station s;
  Reply(s, {MotdBlock});
  // Without a file name in the configuration not even the leading empty line is written; what
  // remains is the reply's closing one.
  EXPECT_EQ(ReplyText(s.Message("1.msg")), "\r\n");
}

TEST(CheckStartupFiles, EveryCheckRuns) {
  struct Case {
    bool help, info;
    const char* registry;  // nullptr: missing
    bool ok;
    // The exact console lines in order: help, registration information, then the address files. A
    // failed check must not keep the later ones from reporting.
    std::vector<std::string> console;
    const char* akaFile = nullptr;  // nullptr: missing
    const char* routeFile = nullptr;
  } cases[] = {
      {true, true, "", true, {}},
      {false, true, "", false, {"Help file ZANDRHLP.TXT is missing."}},
      {true, false, "", false, {"Registration information file ZANDRREG.TXT is missing."}},
      {false, false, nullptr, false,
       {"Help file ZANDRHLP.TXT is missing.", "Registration information file ZANDRREG.TXT is missing."}},
      {false, false, "HOST 1:1/1\r\n", false,
       {"Help file ZANDRHLP.TXT is missing.", "Registration information file ZANDRREG.TXT is missing.",
        "Bad address in ZANDRLOX.REG - HOST",
        "ZANDRLOX.REG line 1: \"HOST 1:1/1\" - it is not of the form zone:net/node."}},
      {true, true, "1:1/1 1:1/1 1:1/2\r\n", false, {"Line too long in ZANDRLOX.REG - 1:1/1 1:1/1 1:1/2"}},
      // The AKA and route files are read as strictly as the registry.
      {true, true, "", true, {}, "1:1/1 2:2/2\r\n\r\n1:1/1 2:2/3.4\r\n", "NORM 1:1/1 2/3 4 5* ALL\r\n"},
      {true, true, "", false,
       {"Bad address in ZANDRLOX.AKA - 2:50x0/1",
        "ZANDRLOX.AKA line 2: \"1:1/1 2:50x0/1\" - its net part holds a character that is no digit."},
       "1:1/1 2:2/2\r\n1:1/1 2:50x0/1\r\n"},
      {false, true, "1:1/1 1:1/1\r\n", false,
       {"Help file ZANDRHLP.TXT is missing.",
        "Bad address pattern in ZANDRLOX.RTE - 1:1/1x",
        "ZANDRLOX.RTE line 2: \"HOLD 1:1/1x\" - its node part holds a character that is no digit."},
       nullptr, "NORM 1:1/1\r\nHOLD 1:1/1x ; a typo\r\n"},
  };
  for (const Case& c : cases) {
    Station s;
    if (!c.help) std::filesystem::remove(s.dir / "zandrhlp.txt");
    if (!c.info) std::filesystem::remove(s.dir / "zandrreg.txt");
    // An empty registry and a missing one are different cases, though neither puts a line on the
    // console.
    if (c.registry) s.dir.Write("zandrlox.reg", c.registry);
    else std::filesystem::remove(s.dir / "zandrlox.reg");
    if (c.akaFile) s.dir.Write("zandrlox.aka", c.akaFile);
    if (c.routeFile) s.dir.Write("zandrlox.rte", c.routeFile);
    EXPECT_EQ(CheckStartupFiles(s.run()), c.ok);
    EXPECT_EQ(s.Console(), c.console);
    // A missing registry is left to the run's maintenance to make.
    EXPECT_EQ(s.dir.Exists("zandrlox.reg"), c.registry != nullptr);
  }
}

TEST(CheckStartupFiles, FoundInAnyCase) {
  Station s;
  std::filesystem::rename(s.dir / "zandrhlp.txt", s.dir / "ZANDRHLP.TXT");
  EXPECT_TRUE(CheckStartupFiles(s.run()));
  // Written under the new name, because on a case-sensitive disk the lower-case name would make a
  // second file. The reply then shows that HelpBlock finds the file in any case too, not just the
  // check.
  s.dir.Write("ZANDRHLP.TXT", "Upper-case help\r\n");
  Reply(s, {HelpBlock});
  EXPECT_EQ(ReplyText(s.Message("1.msg")), "Upper-case help\r\n\r\n\r\n");
}

TEST(CheckStartupFiles, MissingTextsStopTheRunWithErrorlevel3) {
  test::TempDir dir;
  test::BuildStation(dir);
  std::filesystem::remove(dir / "zandrhlp.txt");
  std::filesystem::remove(dir / "zandrreg.txt");
  // The first address is good but the second word of the pair is missing, so the console line
  // expected below has nothing after its dash.
  dir.Write("zandrlox.reg", "1:105/42\r\n");
  RealDisk disk(dir.Path());
  FixedClock clock({2027, 3, 15, 10, 0, 0});
  std::ostringstream console;
  EXPECT_EQ(ProgramMain({}, disk, clock, console), 3);
  std::string out = console.str();
  std::size_t help = out.find("Help file ZANDRHLP.TXT is missing.\r\n");
  std::size_t info = out.find("Registration information file ZANDRREG.TXT is missing.\r\n");
  std::size_t reg = out.find("Bad address in ZANDRLOX.REG - \r\n");
  std::size_t exit = out.find("Exiting with errorlevel 3\r\n");
  // These must stop the test before the order is compared: npos is the largest value, so a missing
  // exit line would still pass as coming last.
  ASSERT_NE(help, std::string::npos) << out;
  ASSERT_NE(info, std::string::npos) << out;
  ASSERT_NE(reg, std::string::npos) << out;
  ASSERT_NE(exit, std::string::npos) << out;
  EXPECT_LT(help, info);
  EXPECT_LT(info, reg);
  EXPECT_LT(reg, exit);
  EXPECT_FALSE(dir.Exists("zandrlox.ctl"));  // no maintenance after a failed start
}

}  // namespace
}  // namespace zlx
