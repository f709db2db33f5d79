// The search does no more work than the reply can carry: results past the
// MAXREPLY cut are neither kept nor written, the result files of a request
// stay within a few times its reply, and the reply is the same as when
// everything was computed.
#include <filesystem>

#include <gtest/gtest.h>

#include "filelists/format.h"
#include "server.h"
#include "service/dispatch.h"
#include "service/search/rules.h"
#include "support/replies.h"
#include "support/requests.h"
#include "support/station.h"

namespace zlx::test {
namespace {

// A list of node 1:396/<node> with count files in two sections; names and
// descriptions are padded to width, so that long results go to their files.
std::string ListOf(int node, int count, std::size_t width) {
  std::vector<ListLine> lines = {{LineOs, "A"},
                                 {LineHeader, "h"},
                                 {LineAddress, "1:396/" + std::to_string(node)},
                                 {LineName, "Node_" + std::to_string(node)},
                                 {LinePhone, "5"},
                                 {LineSection, "First"}};
  for (int i = 1; i <= count; ++i) {
    if (i == count / 2) lines.push_back({LineSection, "Second"});
    std::string name = "FILE" + std::to_string(i) + ".ZIP";
    lines.push_back({LineFileName, name + std::string(width > name.size() ? width - name.size() : 0, 'N')});
    lines.push_back({LineFileLength, "1"});
    lines.push_back({LineFileDate, "930101"});
    lines.push_back({LineDescription, "about " + std::to_string(node) + " " + std::string(width, 'd')});
  }
  return EncodeList(lines);
}

void PutLists(const TempDir& dir, int lists, int files, std::size_t width) {
  for (int k = 0; k < lists; ++k) {
    const int node = 10 + k;
    dir.Write("filelists/" + MakeListName(ParseAddress("1:396/" + std::to_string(node))) + ".asf",
              ListOf(node, files, width));
  }
}

// Result files in the station directory: the most bytes they held at once,
// looked at each time one of them has been written.
class ResultTally : public FaultyDisk {
 public:
  ResultTally(Disk& inner, std::string root) : FaultyDisk(inner), root_(std::move(root)) {}
  std::unique_ptr<WriteHandle> OpenWrite(const std::string& path, bool append) override {
    auto inner = FaultyDisk::OpenWrite(path, append);
    if (!IsResultFileName(path)) return inner;
    return std::make_unique<Tallied>(std::move(inner), *this);
  }
  std::uintmax_t Peak() const { return peak_; }

 private:
  class Tallied : public WriteHandle {
   public:
    Tallied(std::unique_ptr<WriteHandle> inner, ResultTally& tally) : inner_(std::move(inner)), tally_(tally) {}
    void Write(const char* data, std::size_t n) override { inner_->Write(data, n); }
    void Close() override {
      inner_->Close();
      tally_.Look();
    }

   private:
    std::unique_ptr<WriteHandle> inner_;
    ResultTally& tally_;
  };
  void Look() {
    std::uintmax_t bytes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(root_))
      if (IsResultFileName(entry.path().filename().string())) bytes += entry.file_size();
    peak_ = std::max(peak_, bytes);
  }
  std::string root_;
  std::uintmax_t peak_ = 0;
};

struct Served {
  std::string reply;  // the messages' texts, joined
  int messages = 0;
  std::uintmax_t peakResultBytes = 0;
  std::uintmax_t replyBytes = 0;  // of the message files
};

Served Serve(const std::string& config, const std::vector<SearchEntry>& searches, unsigned walkers,
             const std::function<void(const TempDir&)>& lists) {
  FaultyStationRun s(config);
  ResultTally tally(s.real, s.dir.Path());
  tally.ShareByThreads();
  Run run(tally, s.clock, s.console);
  run.config = s.run.config;
  run.zones = s.run.zones;
  run.processors = walkers;  // as many walkers, up to three
  lists(s.dir);
  InboundRequest r = RequestWith(searches, {});
  ServeRequest(run, r, BuildFileListCatalogue(run.disk, "filelists"));
  Served out;
  out.reply = JoinedReply(s.dir, "netmail", 1, &out.messages);
  out.peakResultBytes = tally.Peak();
  for (const std::string& name : MessageNames(s.dir)) out.replyBytes += s.dir.Read("netmail/" + name).size();
  for (const std::string& name : s.dir.List())
    EXPECT_FALSE(IsResultFileName(name)) << name << " left behind";
  return out;
}

std::vector<SearchEntry> Many(int n, SearchKind kind, const std::string& term) {
  return std::vector<SearchEntry>(static_cast<std::size_t>(n), SearchEntry{kind, term});
}

std::vector<SearchEntry> Joined(std::vector<std::vector<SearchEntry>> parts) {
  std::vector<SearchEntry> all;
  for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

constexpr const char* kCutNoticeStart = "\r\n>>> This reply was cut at ";

// A cut reply is the whole reply up to the cut, whichever command the cut
// falls in, however the lists are walked.
TEST(ResultBound, ACutReplyIsTheStartOfTheWholeOne) {
  struct Case {
    const char* what;
    std::vector<SearchEntry> searches;
  };
  const Case cases[] = {
      {"the cut falls in the first command", Many(30, SearchKind::Prog, "")},
      {"after commands with no hit and with a few",
       Joined({Many(5, SearchKind::Prog, "NOTHING"), Many(3, SearchKind::Prog, "FILE7."), Many(20, SearchKind::Key, "")})},
      {"in a command whose hits come from later lists",
       Joined({Many(2, SearchKind::What, "ABOUT 12 "), Many(2, SearchKind::What, "ABOUT 11 "),
               Many(10, SearchKind::Prog, "FILE")})},
      {"the last command", Joined({Many(40, SearchKind::Prog, "FILE9."), Many(1, SearchKind::Keyword, "ABOUT")})},
  };
  auto lists = [](const TempDir& d) { PutLists(d, 4, 120, 40); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Served whole = Serve("MAXREPLY 0\r\n", c.searches, 1, lists);
    for (unsigned walkers : {1u, 3u}) {
      SCOPED_TRACE(std::to_string(walkers) + " walkers");
      const Served cut = Serve("MAXREPLY 2\r\n", c.searches, walkers, lists);
      EXPECT_EQ(cut.messages, 2);
      const std::size_t notice = cut.reply.rfind(kCutNoticeStart);
      ASSERT_NE(notice, std::string::npos);
      EXPECT_GT(notice, 0u);
      EXPECT_EQ(cut.reply.substr(0, notice), whole.reply.substr(0, notice));
    }
  }
}

// Two hundred commands that each hit every file, over lists whose results
// far outgrow the memory a request may hold: the reply is cut inside the
// first, and the result files never hold much more than the reply. With
// MAXREPLY 0 the sysop has chosen no bound: every command is answered whole.
TEST(ResultBound, ResultFilesStayWithinAFewTimesTheReply) {
  auto lists = [](const TempDir& d) { PutLists(d, 6, 400, 200); };
  const Served bounded = Serve("", Many(200, SearchKind::Prog, ""), 3, lists);
  EXPECT_EQ(bounded.messages, 50);
  EXPECT_GT(bounded.peakResultBytes, 0u);  // the results did go through their files
  EXPECT_LT(bounded.peakResultBytes, 3 * bounded.replyBytes);

  const Served unbounded = Serve("MAXREPLY 0\r\n", Many(3, SearchKind::Prog, ""), 3, lists);
  std::size_t headings = 0;
  for (std::size_t at = 0; (at = unbounded.reply.find(">>> Search result for: PROG", at)) != std::string::npos; ++at)
    ++headings;
  EXPECT_EQ(headings, 3u);
  EXPECT_EQ(unbounded.reply.find(kCutNoticeStart), std::string::npos);
  EXPECT_GT(unbounded.peakResultBytes, 3 * 6 * 400 * 200u);
}

// A run cut short leaves its result files; the next run removes them and
// nothing else of the station's.
TEST(ResultBound, ResultFilesOfAnInterruptedRunAreRemovedAtStart) {
  TempDir dir;
  BuildStation(dir);
  for (const char* name : {"tmp1.$$$", "TMP46.$$$", "tmp2.$$$"}) dir.Write(name, std::string(1000, 'r'));
  for (const char* name : {"tmpx.$$$", "tmp.$$$", "zandraka.$$$", "tmp3.txt"}) dir.Write(name, "kept");
  TestRun t(dir.Path());
  EXPECT_EQ(ProgramMain({}, t.disk, t.clock, t.console), 0);
  for (const char* name : {"tmp1.$$$", "TMP46.$$$", "tmp2.$$$"}) EXPECT_FALSE(dir.Exists(name)) << name;
  for (const char* name : {"tmpx.$$$", "tmp.$$$", "zandraka.$$$", "tmp3.txt"}) EXPECT_TRUE(dir.Exists(name)) << name;
  const std::vector<std::string> lines = t.Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Removed TMP46.$$$, a search result an interrupted run left."),
            lines.end());
}

// A disk that fills while the search writes its results: the run ends with
// the disk's error and leaves no result file to keep the disk full.
TEST(ResultBound, APassCutShortLeavesNoResultFile) {
  FaultyStationRun s("");
  PutLists(s.dir, 6, 400, 200);
  s.disk.FailOn(FaultyDisk::kWrite, "tmp", Code(DosCode::DiskFull), 3);
  InboundRequest r = RequestWith(Many(200, SearchKind::Prog, ""), {});
  EXPECT_EQ(CodeOf([&] { ServeRequest(s.run, r, BuildFileListCatalogue(s.run.disk, "filelists")); }),
            Code(DosCode::DiskFull));
  for (const std::string& name : s.dir.List()) EXPECT_FALSE(IsResultFileName(name)) << name;
}

}  // namespace
}  // namespace zlx::test
