// Peak memory of the built program over inputs of any size: a 50 MB message,
// 100 000 commands in one request, a list of 2 million lines, and a 100 kB
// line in each kind of file the server reads. The inputs are generated here,
// in a scratch station, and the child's peak resident size is read from the
// kernel once it has ended. The kernel carries a process's peak across exec,
// so the figure is at least the test's own size when it forked: an upper
// bound of the server's peak, which is why the test keeps its own inputs on
// disk rather than in memory.
#include <algorithm>
#include <fstream>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "filelists/format.h"
#include "support/byte_builders.h"
#include "support/program_runner.h"
#include "support/station.h"

#if defined(__SANITIZE_ADDRESS__)
#define ZLX_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZLX_UNDER_SANITIZER 1
#endif
#endif

namespace zlx::test {
namespace {

constexpr long kMemoryBoundKilobytes = 16 * 1024;

// Under the sanitizer, where the peak is not checked, the inputs are a tenth
// as large: still far past every bound of the server, in a few seconds.
#ifdef ZLX_UNDER_SANITIZER
constexpr int kScale = 10;
#else
constexpr int kScale = 1;
#endif

void CheckPeak(const ProgramRun& o) {
#ifdef ZLX_UNDER_SANITIZER
  (void)o;
  std::printf("Peak memory not checked: the sanitizer's own memory dominates this build.\n");
#else
  EXPECT_GT(o.PeakKilobytes, 0);
  EXPECT_LT(o.PeakKilobytes, kMemoryBoundKilobytes);
#endif
}

// Writes a file piece by piece, so that no input is held whole in the test either.
class Generated {
 public:
  Generated(const TempDir& dir, const std::string& name) : out_(dir / name, std::ios::binary) {}
  Generated& operator<<(const std::string& bytes) {
    out_ << bytes;
    return *this;
  }

 private:
  std::ofstream out_;
};

std::string MessageHeaderBytes() {
  TestMessage m;
  std::string bytes = m.Encode();
  return bytes.substr(0, kHeaderSize);
}

std::string ListLineBytes(int code, const std::string& value) {
  return std::string(1, static_cast<char>(code)) + value + "\r\n";
}

std::string ListHead(const std::string& address) {
  return ListLineBytes(LineOs, "A") + ListLineBytes(LineHeader, "ZanList") + ListLineBytes(LineAddress, address) +
         ListLineBytes(LineName, "Big_BBS") + ListLineBytes(LinePhone, "555-111-2222");
}

std::string Request(const std::vector<std::string>& lines) {
  TestMessage m;
  m.Lines = lines;
  return m.Encode();
}

int ReplyCount(const TempDir& dir) { return static_cast<int>(dir.List("netmail").size()); }

TEST(PeakMemory, AFiftyMegabyteMessage) {
  const int kMessageLines = 650000 / kScale;
  TempDir dir;
  BuildStation(dir);
  {
    Generated msg(dir, "netmail/1.msg");
    msg << MessageHeaderBytes() << "HELP\r";
    const std::string line = "this line is no command but it is long enough to fill the message up quickly\r";
    for (int i = 0; i < kMessageLines; ++i) msg << line;
    msg << std::string(1, '\0');
  }
  ProgramRun o = RunProgram(dir);
  EXPECT_EQ(o.Code, 2);
  CheckPeak(o);
  EXPECT_FALSE(dir.Exists("netmail/1.msg"));
  EXPECT_EQ(ReplyCount(dir), 1);
  EXPECT_NE(dir.Read("netmail/2.msg").find(">>> " + std::to_string(kMessageLines - 20) +
                                           " more lines that are no command were not answered."),
            std::string::npos);
}

// 100 000 commands: a mix of every kind, and searches for distinct terms as
// long as a line allows, the costliest for the search to keep.
TEST(PeakMemory, AHundredThousandCommands) {
  const char* const kinds[] = {"PROG FILE", "KEY ZIP", "WHAT NOTHING", "KEYWORD ", "LISTMAGIC 1:396/17",
                               "LISTSECTIONS 1:396/17", "LISTAKA", "LISTNODES", "ZONES", "HELP", "REGINFO"};
  struct Case {
    const char* what;
    std::function<std::string(int)> line;
  };
  const Case cases[] = {
      {"every kind", [&](int i) { return kinds[i % std::size(kinds)] + std::to_string(i % 7); }},
      {"long search terms", [](int i) { return "PROG " + std::to_string(i) + std::string(240, 'X'); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    BuildStation(dir);
    {
      Generated list(dir, "filelists/0118C011.asf");
      list << ListHead("1:396/17") << ListLineBytes(LineSection, "Files");
      for (int i = 0; i < 2000; ++i)
        list << ListLineBytes(LineFileName, "FILE" + std::to_string(i) + ".ZIP") << ListLineBytes(LineFileLength, "10")
             << ListLineBytes(LineFileDate, "930101") << ListLineBytes(LineDescription, "a zip file");
    }
    {
      Generated msg(dir, "netmail/1.msg");
      msg << MessageHeaderBytes();
      for (int i = 0; i < 100000 / kScale; ++i) msg << c.line(i) + "\r";
      msg << std::string(1, '\0');
    }
    ProgramRun o = RunProgram(dir);
    EXPECT_EQ(o.Code, 2);
    CheckPeak(o);
    EXPECT_EQ(ReplyCount(dir), 50);
    EXPECT_TRUE(std::any_of(o.Lines.begin(), o.Lines.end(), [](const std::string& l) {
      return l.rfind("Reply to 1:100/5 cut at 50 messages, in the answer to ", 0) == 0;
    })) << o.Output;
  }
}

// A list of two million lines comes in, draws a warning on every file entry,
// is filed and is then searched and listed.
TEST(PeakMemory, AListOfTwoMillionLines) {
  TempDir dir;
  BuildStation(dir, StationSpec("MAXREPLY 0\r\n"));
  {
    Generated list(dir, "netfiles/0118C011.asf");
    list << ListHead("1:396/17");
    for (int i = 0; i < 500000 / kScale; ++i) {
      if (i % 1000 == 0) list << ListLineBytes(LineSection, "Section " + std::to_string(i / 1000));
      list << ListLineBytes(LineFileName, "F" + std::to_string(i) + ".ZIP") << ListLineBytes(LineFileLength, "1")
           << ListLineBytes(LineFileDate, "931301") << ListLineBytes(LineDescription, "file number " + std::to_string(i));
    }
  }
  dir.Write("netmail/1.msg", Request({"PROG F4999", "LISTSECTIONS 1:396/17", "LISTNODES", "LISTAKA 1:396/17"}));
  ProgramRun o = RunProgram(dir);
  EXPECT_EQ(o.Code, 2);
  CheckPeak(o);
  EXPECT_TRUE(dir.Exists("filelists/0118C011.asf"));
  EXPECT_TRUE(o.Has("Scanning filelists\\0118C011.asf"));
}

// The processors a run may use, as taskset's list: the first count of them.
std::string FirstProcessors(unsigned count) {
  const unsigned most = std::max(1u, std::thread::hardware_concurrency());
  return "0-" + std::to_string(std::min(count, most) - 1);
}

// The search's term tables and the list check's pieces are made for each
// processor the run may use; together they stay within the bound on one
// processor, on four and on all of them.
TEST(PeakMemory, ManyLongTermsAndABigListOnAnyNumberOfProcessors) {
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> put;
  };
  const Case cases[] = {
      {"5000 distinct terms of 240 bytes over four lists",
       [](const TempDir& d) {
         for (int k = 0; k < 4; ++k) {
           Generated list(d, "filelists/0118C01" + std::to_string(k) + ".asf");
           list << ListHead("1:396/1" + std::to_string(k)) << ListLineBytes(LineSection, "Files");
           for (int i = 0; i < 20000 / kScale; ++i)
             list << ListLineBytes(LineFileName, "FILE" + std::to_string(i) + ".ZIP") << ListLineBytes(LineFileLength, "10")
                  << ListLineBytes(LineFileDate, "930101") << ListLineBytes(LineDescription, "a zip file " + std::to_string(i));
         }
         Generated msg(d, "netmail/1.msg");
         msg << MessageHeaderBytes();
         for (int i = 0; i < 5000; ++i) msg << "PROG " + std::to_string(i) + std::string(240, 'Q') + "\r";
         msg << std::string(1, '\0');
       }},
      {"a list of 34 MB taken in",
       [](const TempDir& d) {
         Generated list(d, "netfiles/0118C011.asf");
         list << ListHead("1:396/17");
         for (int i = 0; i < 600000 / kScale; ++i) {
           if (i % 1000 == 0) list << ListLineBytes(LineSection, "Section " + std::to_string(i / 1000));
           list << ListLineBytes(LineFileName, "FILE" + std::to_string(i) + ".ZIP") << ListLineBytes(LineFileLength, "12345")
                << ListLineBytes(LineFileDate, i % 2 ? "930101" : "931301")
                << ListLineBytes(LineDescription, "a file of the big list, number " + std::to_string(i));
         }
         d.Write("netmail/1.msg", Request({"PROG FILE59999", "LISTNODES"}));
       }},
  };
  for (const Case& c : cases) {
    for (unsigned processors : {1u, 4u, 64u}) {
      SCOPED_TRACE(std::string(c.what) + ", processors " + FirstProcessors(processors));
      TempDir dir;
      BuildStation(dir);
      c.put(dir);
      ProgramRun o = RunCommand({"/usr/bin/taskset", "-c", FirstProcessors(processors), ZLX_BINARY}, dir.Path());
      EXPECT_EQ(o.Code, 2) << o.Output;
      CheckPeak(o);
    }
  }
}

// A list naming 200 000 AKAs once cost 281 MB at intake, a 61 MB AKA file
// and a 178 MB log; it is taken in within the bound, and only the first 256
// AKAs reach the AKA file and the log.
TEST(PeakMemory, AListOfTwoHundredThousandAkas) {
  TempDir dir;
  BuildStation(dir, StationSpec("LOG\r\n"));
  {
    Generated list(dir, "netfiles/0118C011.asf");
    list << ListLineBytes(LineOs, "A") << ListLineBytes(LineHeader, "h") << ListLineBytes(LineAddress, "1:396/17");
    for (int i = 0; i < 200000 / kScale; ++i)
      list << ListLineBytes(LineAka, std::to_string(1 + i / 30000) + ":" + std::to_string(i % 30000) + "/1");
    list << ListLineBytes(LineName, "n") << ListLineBytes(LinePhone, "555-123-4567") << ListLineBytes(LineSection, "s");
  }
  ProgramRun o = RunProgram(dir);
  EXPECT_EQ(o.Code, 0) << o.Output;
  CheckPeak(o);
  EXPECT_TRUE(dir.Exists("filelists/0118C011.asf"));
  EXPECT_LT(dir.Read("zandrlox.aka").size(), 256u * 32);
  EXPECT_LT(dir.Read("zandrlox.log").size(), 300u * 80);
}

// zanlist over one area of 40 000 described files once held every listed
// file, the directory's and the description file's entries at once: 25 MB.
// It writes each file as it is catalogued.
TEST(PeakMemory, ZanlistOverAnAreaOfFortyThousandFiles) {
  const int files = 40000 / kScale;
  TempDir dir;
  dir.Write("area/files.bbs", "");
  {
    Generated descriptions(dir, "area/files.bbs");
    for (int i = 0; i < files; ++i) {
      const std::string name = "FILE" + std::to_string(100000 + i) + ".ZIP";
      std::ofstream(dir / ("area/" + name));
      descriptions << name + "  A description of file number " + std::to_string(i) + ", some forty bytes long\n";
    }
  }
  ProgramRun o = RunCommand(
      {ZLX_ZANLIST_BINARY, "--address", "2:270/5", "--name", "Big BBS", "--area", "Main=area", "-o", "."}, dir.Path());
  EXPECT_EQ(o.Code, 0) << o.Output;
  EXPECT_NE(o.Output.find("1 section, " + std::to_string(files) + " files."), std::string::npos) << o.Output;
  CheckPeak(o);
}

// One line of 100 kB in each kind of file the server reads; every run ends
// as it would with a short line there.
TEST(PeakMemory, AHundredKilobyteLineInEachKindOfFile) {
  const std::string kLong(100 * 1024, 'x');
  const std::string kLongWords = "PROG " + kLong;
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> put;
    int code;
  };
  const std::vector<std::string> kAll = {"HELP", "REGINFO", "PROG X", "LISTNODES", "LISTMAGIC 1:396/17",
                                         "LISTSECTIONS 1:396/17", "LISTAKA", "ZONES"};
  auto withList = [&](const TempDir& d, const std::string& dirName, const std::string& value) {
    d.Write(dirName + "/0118C011.asf",
            ListHead("1:396/17") + ListLineBytes(LineMagicName, value) + ListLineBytes(LineMagicDescription, value) +
                ListLineBytes(LineSection, value) + ListLineBytes(LineFileName, value) +
                ListLineBytes(LineFileLength, value) + ListLineBytes(LineFileDate, value) +
                ListLineBytes(LineDescription, value));
  };
  const Case cases[] = {
      {"configuration", [&](const TempDir& d) { d.Write("zandrlox.cfg", d.Read("zandrlox.cfg") + "ORIGIN " + kLong + "\r\n"); }, 2},
      {"route file", [&](const TempDir& d) { d.Write("zandrlox.rte", kLong + "\r\nNORM ALL\r\n"); }, 2},
      {"registry", [&](const TempDir& d) { d.Write("zandrlox.reg", "1:396/17 " + kLong + "\r\n"); }, 3},
      {"AKA file", [&](const TempDir& d) { d.Write("zandrlox.aka", "1:396/17 " + kLong + "\r\n"); }, 3},
      {"control file", [&](const TempDir& d) { d.Write("zandrlox.ctl", kLong + "\r\n" + kLong + "\r\n"); }, 2},
      {"help text", [&](const TempDir& d) { d.Write("zandrhlp.txt", kLong + "\r\n"); }, 2},
      {"information text", [&](const TempDir& d) { d.Write("zandrreg.txt", kLong + "\r\n"); }, 2},
      {"message of the day",
       [&](const TempDir& d) {
         d.Write("motd.txt", kLong + "\r\n");
         d.Write("zandrlox.cfg", d.Read("zandrlox.cfg") + "MOTD motd.txt\r\n");
       },
       2},
      {"request message", [&](const TempDir& d) { d.Write("netmail/1.msg", Request({kLongWords, "\x01" "MSGID: " + kLong, kLong})); }, 2},
      {"list on hand", [&](const TempDir& d) { withList(d, "filelists", kLong); }, 2},
      {"list arriving", [&](const TempDir& d) { withList(d, "netfiles", kLong); }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    BuildStation(dir);
    dir.Write("netmail/1.msg", Request(kAll));
    c.put(dir);
    ProgramRun o = RunProgram(dir);
    EXPECT_EQ(o.Code, c.code) << (o.Lines.empty() ? "" : o.Lines.back());
    CheckPeak(o);
    for (const std::string& line : o.Lines) EXPECT_LE(line.size(), 600u);
  }
}

}  // namespace
}  // namespace zlx::test
