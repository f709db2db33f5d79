// A rich station run cut short at every moment: in-process, a fault at each
// file operation in turn (a disk that fills, or a run that dies right there
// and does nothing more), a power cut after each change with every way the
// file system may lose what was not flushed, and as a real process killed
// with SIGKILL at many moments. Each time one more run follows; then every
// request must have been answered (and copied to the backup directory)
// exactly once, every other message (file requests, list responses,
// notices) sent exactly as often as by a run never cut, no message may be
// half-written, and the registry, AKA, control and kept-request files, the
// outbound and the lists must be what that run left.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <map>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "server.h"
#include "support/memory_disk.h"
#include "support/powercut_disk.h"
#include "core/text.h"
#include "netmail/scan.h"
#include "support/program_runner.h"
#include "support/replies.h"
#include "support/station.h"

namespace zlx::test {
namespace {

using Files = std::map<std::string, std::string>;

std::string BigList(const std::string& address, const std::string& name, int files, const std::string& os = "A",
                    const std::string& phone = "555-123-4567") {
  std::vector<ListLine> lines = {{1, os}, {2, "ZanList file list"}, {3, address}, {4, name},
                                 {5, phone}, {6, "Utilities"}};
  for (int i = 1; i <= files; ++i) {
    lines.push_back({7, "FILE" + std::to_string(i) + ".ZIP"});
    lines.push_back({8, "1000"});
    lines.push_back({9, "930201"});
    lines.push_back({10, "Archive number " + std::to_string(i)});
  }
  return EncodeList(lines);
}

std::string Request(int node, std::vector<std::string> lines, const std::string& to = "Zanderlox") {
  TestMessage m;
  m.From = "User " + std::to_string(node);
  m.To = to;
  m.Orig = {1, 100, static_cast<int16_t>(node), 0};
  m.Lines = std::move(lines);
  return m.Encode();
}

// The requests of the station: a search long enough to be continued, a
// registration (which appends to the registry and file-requests a list),
// listings, a message for the sysop that must be left alone, and more.
Files Requests(int extraSearches) {
  Files f;
  f["netmail/1.msg"] = Request(1, {"PROG FILE"});
  f["netmail/2.msg"] = Request(2, {"REGISTER"});
  f["netmail/3.msg"] = Request(3, {"HELP", "LISTNODES"});
  f["netmail/4.msg"] = Request(4, {"HELP"}, "Sysop");
  f["netmail/5.msg"] = Request(5, {"WHAT ARCHIVE", "ZONES", "HELLO"});
  for (int k = 0; k < extraSearches; ++k)
    f["netmail/" + std::to_string(6 + k) + ".msg"] = Request(6 + k, {"PROG FILE1", "KEY NUMBER 2"});
  return f;
}

// A station whose run does maintenance (a new month: the registered nodes'
// lists are file-requested, a request kept from a busy outbound is made
// again; ten days on: notices), takes in three new lists (one clean, one
// with a warning, one unusable: two responses), and answers the requests,
// one of them with a reply long enough to be cut at MAXREPLY.
Files RichStation(int extraSearches) {
  Files f = Requests(extraSearches);
  f["zandrlox.cfg"] =
      "NODE 1:396/1\r\nNETMAIL netmail\r\nNETFILES netfiles\r\nFILELISTS filelists\r\nOUTPATH outbound\r\n"
      "ORIGIN Test Archive Server\r\nLOG\r\nBACKUP\r\nBACKUPDIR backup\r\nMAXREPLY 2\r\n";
  f["zandrhlp.txt"] = "Send HELP for help.\r\n";
  f["zandrreg.txt"] = "Send REGISTER to register.\r\n";
  f["zandrlox.reg"] = "1:105/42 1:105/42\r\n1:105/44 1:105/42\r\n";
  f["zandrlox.frq"] = "1:300/3 1:300/3\r\n";
  f["zandrlox.rte"] = "NORM ALL\r\n";
  f["zandrlox.aka"] = "1:105/42 2:250/42\r\n";
  f["zandrlox.ctl"] = "11\r\n2\r\n";
  f["filelists/0106902A.asf"] = BigList("1:105/42", "Lakeside", 200);
  f["filelists/0112C003.asf"] = BigList("1:300/3", "Hilltop", 20);
  f["netfiles/0112C003.asf"] = BigList("1:300/3", "Hilltop_New", 40);
  f["netfiles/0118C011.asf"] = BigList("1:396/17", "Warned", 10, "a");
  f["netfiles/02118064.asf"] = BigList("2:280/100", "Unusable", 10, "A", "555 123 4567");
  f["outbound/.keep"] = "";
  f["backup/.keep"] = "";
  return f;
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string FileName(const std::string& path) { return path.substr(path.find('/') + 1); }

// What one station looks like after its runs: the reply parts to each
// requester in number order, and every fault found.
struct Examined {
  std::map<std::string, std::vector<std::string>> replies;  // requester -> part contents
  std::map<std::string, int> finalParts;                    // requester -> parts not continued
  std::map<std::string, int> sent;  // "subject to node" -> the server's other messages
  Files kept;  // the station's own files, the outbound and the lists, as the runs left them
  std::vector<std::string> faults;
};

bool IsAddressPair(const std::string& line) {
  return ValidAddressText(ExtractWord(line, 1)) && ValidAddressText(ExtractWord(line, 2)) &&
         ExtractWord(line, 3).empty();
}

void CheckLines(const std::string& name, const std::string& bytes, Examined& e,
                bool (*valid)(const std::string&)) {
  if (!bytes.empty() && !EndsWith(bytes, "\r\n")) e.faults.push_back(name + " ends without a line end");
  for (const std::string& line : BodyLines(bytes))
    if (!line.empty() && !valid(line)) e.faults.push_back(name + " has the line \"" + line + "\"");
}

void ExamineMessage(const std::string& path, const std::string& bytes, Examined& e) {
  if (bytes.size() < kHeaderSize || !EndsWith(bytes, std::string("\0\r\n", 3)) ||
      bytes.find(" * Origin: ") == std::string::npos) {
    e.faults.push_back(path + " is not a whole message");
    return;
  }
  MessageHeader h = DecodeHeader(bytes);
  const std::string to = AddressText({static_cast<int16_t>(h.DestZone), static_cast<int16_t>(h.DestNet),
                                      static_cast<int16_t>(h.DestNode), 0});
  if (FieldText(h.Subject) != "Inquiry results.") {
    ++e.sent[FieldText(h.Subject) + " to " + to];
    return;
  }
  bool continued = false;
  e.replies[to].push_back(ReplyContent(bytes.substr(kHeaderSize), &continued));
  if (!continued) ++e.finalParts[to];
}

Examined Examine(const Files& files, const Files& inbound, const Files& station) {
  Examined e;
  std::set<std::string> lists;
  for (const auto& [name, bytes] : station)
    if (EndsWith(name, ".asf")) lists.insert(bytes);
  std::map<std::string, int> backups;  // request bytes -> copies in the backup directory
  for (const auto& [name, bytes] : inbound) backups[bytes] = 0;

  std::map<int, std::string> netmail;  // by number, so parts are read in order
  for (const auto& [name, bytes] : files) {
    if (EndsWith(name, "/")) continue;  // a directory
    const std::string upper = UpperCase(name);
    if (EndsWith(upper, ".$$$") && (upper.rfind("NETMAIL/", 0) == 0 || upper.rfind("BACKUP/", 0) == 0))
      e.faults.push_back(name + " was left under its temporary name");
    if (upper.rfind("NETMAIL/", 0) == 0 && EndsWith(upper, ".MSG")) {
      auto in = inbound.find(name);
      if (in == inbound.end()) netmail[MessageNumberOf(FileName(name))] = name;
      else if (name != "netmail/4.msg") e.faults.push_back(name + ", a request, is still there");
      else if (bytes != in->second) e.faults.push_back(name + " was changed");
    }
    if (upper.rfind("BACKUP/", 0) == 0 && EndsWith(upper, ".MSG")) {
      if (backups.count(bytes)) ++backups[bytes];
      else e.faults.push_back(name + " is no whole copy of a request");
    }
    if (upper.rfind("FILELISTS/", 0) == 0 && !lists.count(bytes)) e.faults.push_back(name + " is no whole list");
    const bool own = upper == "ZANDRLOX.REG" || upper == "ZANDRLOX.AKA" || upper == "ZANDRLOX.CTL" ||
                     upper == "ZANDRLOX.FRQ";
    if (own || upper.rfind("OUTBOUND", 0) == 0 || upper.rfind("FILELISTS/", 0) == 0 || upper.rfind("NETFILES/", 0) == 0)
      e.kept[name] = bytes;
  }
  for (const auto& [number, name] : netmail) ExamineMessage(name, files.at(name), e);
  if (!files.count("netmail/4.msg")) e.faults.push_back("netmail/4.msg, for the sysop, is gone");
  // Every request answered is copied once; the message for the sysop never.
  for (const auto& [name, bytes] : inbound)
    if (backups[bytes] != (name == "netmail/4.msg" ? 0 : 1))
      e.faults.push_back(name + " has " + std::to_string(backups[bytes]) + " backup copies");
  if (files.count("zandrlox.rpl")) e.faults.push_back("the reply record is still there");
  auto file = [&](const std::string& n) { return files.count(n) ? files.at(n) : std::string(); };
  CheckLines("zandrlox.reg", file("zandrlox.reg"), e, IsAddressPair);
  CheckLines("zandrlox.aka", file("zandrlox.aka"), e, IsAddressPair);
  CheckLines("zandrlox.ctl", file("zandrlox.ctl"), e,
             [](const std::string& l) { return !l.empty() && l.find_first_not_of("0123456789") == std::string::npos; });
  std::set<std::string> registered;
  for (const std::string& line : BodyLines(file("zandrlox.reg")))
    if (!registered.insert(ExtractWord(line, 1)).second) e.faults.push_back("registered twice: " + line);
  return e;
}

// Every requester has exactly one reply, whole, with the reference's parts
// (a registration too: its registry line counts only with its reply); every
// other message went as often as in the reference, and the files are its.
void CompareReplies(const Examined& e, const Examined& reference, std::vector<std::string>& faults) {
  for (const auto& [what, count] : reference.sent)
    if (!e.sent.count(what) || e.sent.at(what) != count)
      faults.push_back(what + ": " + std::to_string(e.sent.count(what) ? e.sent.at(what) : 0) + " sent, not " +
                       std::to_string(count));
  for (const auto& [what, count] : e.sent)
    if (!reference.sent.count(what)) faults.push_back(what + ": sent, never by a whole run");
  for (const auto& [name, bytes] : reference.kept)
    if (!e.kept.count(name)) faults.push_back(name + " is missing");
    else if (e.kept.at(name) != bytes) faults.push_back(name + " differs from a whole run's");
  for (const auto& [name, bytes] : e.kept)
    if (!reference.kept.count(name)) faults.push_back(name + " is there, and not after a whole run");
  for (const auto& [to, parts] : reference.replies) {
    auto it = e.replies.find(to);
    if (it == e.replies.end()) {
      faults.push_back("no reply to " + to);
      continue;
    }
    if (e.finalParts.at(to) != 1) faults.push_back(IntText(static_cast<int16_t>(e.finalParts.at(to))) +
                                                   " replies to " + to);
    std::string joined, expected;
    for (const std::string& p : it->second) joined += p;
    for (const std::string& p : parts) expected += p;
    if (joined != expected)
      faults.push_back("the reply to " + to + " differs (" + IntText(static_cast<int16_t>(it->second.size())) +
                       " parts)");
  }
  for (const auto& [to, parts] : e.replies)
    if (!reference.replies.count(to)) faults.push_back("a reply to " + to + ", who asked nothing");
}

const DosDateTime kNow{2026, 12, 22, 10, 30, 0};

// Passes everything to a disk, counting the operations that can fail; the
// chosen one fails, and when the run is to die there, every later operation
// fails too, so that nothing more of the run reaches the disk.
class CutDisk : public Disk {
 public:
  enum class Cut { DiskFull, Death };
  CutDisk(Disk& inner, long at, Cut cut) : inner_(inner), at_(at), cut_(cut) {}
  long Ops() const { return ops_; }

  const std::string& CutPath() const { return cutPath_; }

  void Step(const std::string& path) {
    ++ops_;
    if (dead_) throw DosError(Code(DosCode::AccessDenied), path);
    if (ops_ != at_) return;
    cutPath_ = path;
    if (cut_ == Cut::Death) {
      dead_ = true;
      throw DosError(Code(DosCode::AccessDenied), path);
    }
    throw DosError(Code(DosCode::DiskFull), path);
  }

  int Probe(const std::string& path) override { return inner_.Probe(path); }
  bool IsDirectory(const std::string& path) override { return inner_.IsDirectory(path); }
  std::unique_ptr<ReadHandle> OpenRead(const std::string& path) override {
    Step(path);
    return std::make_unique<CutRead>(inner_.OpenRead(path), *this, path);
  }
  std::unique_ptr<WriteHandle> OpenWrite(const std::string& path, bool append) override {
    Step(path);
    return std::make_unique<CutWrite>(inner_.OpenWrite(path, append), *this, path);
  }
  std::unique_ptr<WriteHandle> OpenNew(const std::string& path) override {
    Step(path);
    auto h = inner_.OpenNew(path);
    return h ? std::make_unique<CutWrite>(std::move(h), *this, path) : nullptr;
  }
  void Remove(const std::string& path) override {
    Step(path);
    inner_.Remove(path);
  }
  void Rename(const std::string& from, const std::string& to) override {
    Step(from);
    inner_.Rename(from, to);
  }
  bool RenameNew(const std::string& from, const std::string& to) override {
    Step(from);
    return inner_.RenameNew(from, to);
  }
  std::unique_ptr<FileLock> TryLock(const std::string& path) override {
    Step(path);
    return inner_.TryLock(path);
  }
  void MakeDirectory(const std::string& path) override {
    Step(path);
    inner_.MakeDirectory(path);
  }
  void RemoveDirectory(const std::string& path) override {
    Step(path);
    inner_.RemoveDirectory(path);
  }
  std::vector<std::string> ListFiles(const std::string& dir, const std::string& ext) override {
    return inner_.ListFiles(dir, ext);
  }
  std::vector<DirectoryEntry> ScanDirectory(const std::string& dir) override { return inner_.ScanDirectory(dir); }
  int ProbeWrite(const std::string& path) override { return inner_.ProbeWrite(path); }
  std::optional<DosDateTime> GetStamp(const std::string& path) override { return inner_.GetStamp(path); }
  void SetStamp(const std::string& path, const DosDateTime& s) override {
    if (!dead_) inner_.SetStamp(path, s);
  }
  void Flush(const std::string& path) override { inner_.Flush(path); }

 private:
  class CutRead : public ReadHandle {
   public:
    CutRead(std::unique_ptr<ReadHandle> h, CutDisk& d, std::string p) : h_(std::move(h)), d_(d), p_(std::move(p)) {}
    std::size_t Read(char* b, std::size_t n) override {
      d_.Step(p_);
      return h_->Read(b, n);
    }

   private:
    std::unique_ptr<ReadHandle> h_;
    CutDisk& d_;
    std::string p_;
  };
  class CutWrite : public WriteHandle {
   public:
    CutWrite(std::unique_ptr<WriteHandle> h, CutDisk& d, std::string p) : h_(std::move(h)), d_(d), p_(std::move(p)) {}
    void Write(const char* b, std::size_t n) override {
      d_.Step(p_);
      h_->Write(b, n);
    }
    void Close() override {
      d_.Step(p_);
      h_->Close();
    }

   private:
    std::unique_ptr<WriteHandle> h_;
    CutDisk& d_;
    std::string p_;
  };

  Disk& inner_;
  long at_;
  Cut cut_;
  long ops_ = 0;
  bool dead_ = false;
  std::string cutPath_;
};

MemoryDisk OnMemoryDisk(const Files& files) {
  MemoryDisk disk;
  for (const auto& [name, bytes] : files) {
    if (EndsWith(name, "/.keep")) disk.MakeDirectory(name.substr(0, name.size() - 6));
    else disk.Put(name, bytes);
  }
  return disk;
}

int RunOn(Disk& disk) {
  FixedClock clock(kNow);
  std::ostringstream console;
  return ProgramMain({}, disk, clock, console);
}

TEST(InterruptedRuns, AFaultAtEveryFileOperationLosesNothingAndRepeatsNothing) {
  const Files station = RichStation(0);
  const Files inbound = Requests(0);
  MemoryDisk reference = OnMemoryDisk(station);
  CutDisk counting(reference, 0, CutDisk::Cut::DiskFull);
  ASSERT_EQ(RunOn(counting), Code(ExitCode::RequestsServed));
  const long operations = counting.Ops();
  const Examined expected = Examine(reference.Files(), inbound, station);
  ASSERT_TRUE(expected.faults.empty()) << expected.faults.front();
  ASSERT_EQ(expected.replies.size(), 4u);
  // The search reply is continued, and cut at MAXREPLY: a cut reply is one
  // unit as much as any other.
  ASSERT_EQ(expected.replies.at("1:100/1").size(), 2u);
  ASSERT_NE(expected.replies.at("1:100/1").back().find("This reply was cut"), std::string::npos);

  int failures = 0;
  for (CutDisk::Cut cut : {CutDisk::Cut::DiskFull, CutDisk::Cut::Death}) {
    for (long at = 1; at <= operations && failures < 5; ++at) {
      MemoryDisk disk = OnMemoryDisk(station);
      CutDisk cutting(disk, at, cut);
      RunOn(cutting);  // a fault the run gets over (a list it cannot date) need not end it
      const int second = RunOn(disk);
      Examined e = Examine(disk.Files(), inbound, station);
      if (second > Code(ExitCode::RequestsServed)) e.faults.push_back("the run after ended with " + IntText(static_cast<int16_t>(second)));
      CompareReplies(e, expected, e.faults);
      if (e.faults.empty()) continue;
      ++failures;
      ADD_FAILURE() << (cut == CutDisk::Cut::Death ? "run died" : "disk full") << " at operation " << at << " of "
                    << operations << " (" << cutting.CutPath() << "): " << ::testing::PrintToString(e.faults);
    }
  }
}

// What a mailer, a tosser or the web writer may read on a disk a power cut
// left, before any run has tidied it: every message in the netmail
// directory whole, every list in the file-list directory one that was sent,
// every request file line whole.
std::vector<std::string> HalfWritten(const Files& files, const Files& station) {
  std::vector<std::string> faults;
  std::set<std::string> lists;
  for (const auto& [name, bytes] : station)
    if (EndsWith(name, ".asf")) lists.insert(bytes);
  for (const auto& [name, bytes] : files) {
    const std::string upper = UpperCase(name);
    if (auto before = station.find(name); before != station.end() && before->second == bytes) continue;
    if (upper.rfind("NETMAIL/", 0) == 0 && EndsWith(upper, ".MSG") &&
        (bytes.size() < kHeaderSize || !EndsWith(bytes, std::string("\0\r\n", 3))))
      faults.push_back(name + " is half a message");
    if (upper.rfind("FILELISTS/", 0) == 0 && EndsWith(upper, ".ASF") && !lists.count(bytes))
      faults.push_back(name + " is half a list");
    if (upper.rfind("OUTBOUND", 0) == 0 && EndsWith(upper, ".REQ") && !bytes.empty() && !EndsWith(bytes, "\r\n"))
      faults.push_back(name + " ends in half a line");
  }
  return faults;
}

// The crash states a file system that orders only what it was asked to
// flush may leave at a point of a recorded run (after `done` changes): all
// of the changes kept, each single unflushed change lost (a later one kept
// in its stead: reordering), and each tail of the unflushed changes lost.
std::vector<std::set<std::size_t>> Losses(const test::PowerCutDisk& recording, std::size_t done) {
  const std::vector<std::size_t> open = recording.Unflushed(done);
  std::vector<std::set<std::size_t>> losses{{}};
  for (std::size_t u : open) losses.push_back({u});
  for (std::size_t j = 0; j + 1 < open.size(); ++j) losses.emplace_back(open.begin() + j, open.end());
  return losses;
}

// Explores power cuts in a run from one station: at every point up to
// `until`, every crash state not seen before is run on once more and
// examined. A state that holds a unit's record is a run cut while it
// counted something done; the run that completes it is cut in turn, at
// every point of its completing, when `again`.
class PowerCutExplorer {
 public:
  PowerCutExplorer(const Files& station, const Files& inbound, const Examined& expected)
      : station_(station), inbound_(inbound), expected_(expected) {}

  void Explore(const MemoryDisk& start, bool again) {
    test::PowerCutDisk recording(start);
    RunOn(recording);
    const std::size_t until = again ? recording.Changes() : recording.FirstRemovalOf("zandrlox.rpl") + 2;
    for (std::size_t done = 0; done <= std::min(until, recording.Changes()) && violations < 5; ++done) {
      ++points;
      for (const std::set<std::size_t>& lost : Losses(recording, done)) {
        ++built;
        if (!seen_.insert(recording.Fingerprint(done, lost)).second) continue;
        MemoryDisk disk = recording.After(done, lost);
        if (again && disk.Has("zandrlox.rpl")) completing_.push_back(disk);
        Check(disk, [&] { return "change " + std::to_string(done) + " of " + std::to_string(recording.Changes()) +
                                 ", " + std::to_string(lost.size()) + " unflushed lost"; });
      }
    }
  }

  // The second cuts, once every first one is explored.
  void ExploreCompleting() {
    std::vector<MemoryDisk> completing = std::move(completing_);
    for (const MemoryDisk& disk : completing) Explore(disk, false);
  }

  long points = 0, built = 0, explored = 0, violations = 0;

 private:
  template <class Where>
  void Check(MemoryDisk& disk, Where where) {
    ++explored;
    std::vector<std::string> faults = HalfWritten(disk.Files(), station_);
    const int next = RunOn(disk);
    Examined e = Examine(disk.Files(), inbound_, station_);
    if (next != Code(ExitCode::RequestsServed) && next != Code(ExitCode::NothingServed))
      e.faults.push_back("the run after ended with " + std::to_string(next));
    CompareReplies(e, expected_, e.faults);
    faults.insert(faults.end(), e.faults.begin(), e.faults.end());
    if (faults.empty()) return;
    ++violations;
    ADD_FAILURE() << "power cut after " << where() << ": " << ::testing::PrintToString(faults);
  }

  const Files& station_;
  const Files& inbound_;
  const Examined& expected_;
  std::set<std::string> seen_;
  std::vector<MemoryDisk> completing_;
};

// The rich station on three days: a month change with notices due; the
// same with the outbound of the node whose list is requested held by the
// mailer (the request is kept in zandrlox.frq); and a day of notices only.
// Then a day of notices with no reply limit, where the search's reply takes
// enough parts to be flushed with its file system in one step.
struct PowerCutCase {
  const char* name;
  const char* control;
  bool busy;
  int requests = 4;
  const char* config = "";
  int files = 200;  // in the list the search hits
};

void PrintTo(const PowerCutCase& c, std::ostream* out) { *out << c.name; }

class PowerCuts : public ::testing::TestWithParam<PowerCutCase> {};

TEST_P(PowerCuts, AtAnyPointLoseNothingAndRepeatNothing) {
  Files station = RichStation(GetParam().requests);
  const Files inbound = Requests(GetParam().requests);
  station["zandrlox.ctl"] = GetParam().control;
  station["zandrlox.cfg"] += GetParam().config;
  station["filelists/0106902A.asf"] = BigList("1:105/42", "Lakeside", GetParam().files);
  auto start = [&] {
    MemoryDisk disk = OnMemoryDisk(station);
    if (GetParam().busy) {
      disk.Put("outbound/0069002a.bsy", "");
      disk.SetStamp("outbound/0069002a.bsy", kNow);
    }
    return disk;
  };
  MemoryDisk reference = start();
  ASSERT_EQ(RunOn(reference), Code(ExitCode::RequestsServed));
  const Examined expected = Examine(reference.Files(), inbound, station);
  ASSERT_TRUE(expected.faults.empty()) << expected.faults.front();
  if (*GetParam().config) {
    ASSERT_GT(expected.replies.at("1:100/1").size(), 8u);
  }

  PowerCutExplorer explorer(station, inbound, expected);
  explorer.Explore(start(), true);
  const long first = explorer.explored;
  explorer.ExploreCompleting();
  std::cout << GetParam().name << ": power cuts at " << explorer.points << " points, " << explorer.built
            << " crash states built, " << explorer.explored << " of them distinct and run on (" << first
            << " in a run, " << explorer.explored - first << " in the run completing it), " << explorer.violations
            << " violations\n";
  // A journal that recorded nothing would explore one state and find all well.
  EXPECT_GT(first, 300);
}

INSTANTIATE_TEST_SUITE_P(Stations, PowerCuts,
                         ::testing::Values(PowerCutCase{"month_change", "11\r\n2\r\n", false},
                                           PowerCutCase{"busy_outbound", "11\r\n2\r\n", true},
                                           PowerCutCase{"notices_only", "12\r\n2\r\n", false},
                                           PowerCutCase{"long_reply", "12\r\n2\r\n", false, 0, "MAXREPLY 0\r\n", 1000}),
                         [](const auto& info) { return std::string(info.param.name); });

// The built program, started on its own and killed with SIGKILL.
pid_t StartProgram(const TempDir& station) {
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    if (chdir(station.Path().c_str()) != 0) _exit(127);
    execl(ZLX_BINARY, ZLX_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// Kills a run after the given share of a whole run's time.
void KillAfter(const TempDir& station, std::chrono::microseconds whole, double share) {
  pid_t pid = StartProgram(station);
  std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long>(whole.count() * share)));
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

void WriteFiles(const TempDir& dir, const Files& files) {
  for (const auto& [name, bytes] : files) {
    if (EndsWith(name, "/.keep")) dir.MakeDir(name.substr(0, name.size() - 6));
    else dir.Write(name, bytes);
  }
}

// The rich station with many requests, and one whose run is mostly its
// maintenance (forty registered nodes: forty file requests, notices) and
// list intake (six lists, each with a response), so that kills land there.
Files BusyMonth() {
  Files f = RichStation(0);
  for (int n = 1; n <= 40; ++n) f["zandrlox.reg"] += "1:106/" + std::to_string(n) + " 1:106/" + std::to_string(n) + "\r\n";
  for (int n = 1; n <= 6; ++n) {
    const NodeAddress node{1, 107, static_cast<int16_t>(n), 0};
    f["netfiles/" + MakeListName(node) + ".asf"] = BigList(AddressText(node), "Warned", 30, "a");
  }
  return f;
}

struct KillCase {
  const char* name;
  Files (*station)();
  int requests;
};

void PrintTo(const KillCase& c, std::ostream* out) { *out << c.name; }

class Sigkill : public ::testing::TestWithParam<KillCase> {};

TEST_P(Sigkill, AtManyMomentsLosesNothingAndRepeatsNothing) {
  const Files station = GetParam().station();
  const Files inbound = Requests(GetParam().requests);
  TempDir reference;
  WriteFiles(reference, station);
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(RunProgram(reference).Code, 2);
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  const Examined expected = Examine(reference.Snapshot(), inbound, station);
  ASSERT_TRUE(expected.faults.empty()) << ::testing::PrintToString(expected.faults);

  // Twenty stations, each killed twice (the second time, often while it
  // completes what the first kill cut short), at moments spread over a whole
  // run; bounded in time as well as in count.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  int failures = 0, trials = 0;
  for (int i = 0; i < 20 && failures < 3 && std::chrono::steady_clock::now() < deadline; ++i, ++trials) {
    TempDir dir;
    WriteFiles(dir, station);
    KillAfter(dir, whole, (i + 0.5) / 20);
    KillAfter(dir, whole, ((i * 7) % 20 + 0.5) / 40);
    ProgramRun last = RunProgram(dir);
    Examined e = Examine(dir.Snapshot(), inbound, station);
    if (last.Code < 0 || last.Code > 2) e.faults.push_back("the run after ended with " + std::to_string(last.Code));
    CompareReplies(e, expected, e.faults);
    if (e.faults.empty()) continue;
    ++failures;
    ADD_FAILURE() << "killed at " << (i + 0.5) / 20 << " and " << ((i * 7) % 20 + 0.5) / 40 << " of a run: "
                  << ::testing::PrintToString(e.faults) << "\n" << last.Output;
  }
  EXPECT_GE(trials, 5);
}

INSTANTIATE_TEST_SUITE_P(Stations, Sigkill,
                         ::testing::Values(KillCase{"many_requests", [] { return RichStation(12); }, 12},
                                           KillCase{"maintenance_and_intake", BusyMonth, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two runs started together on one station (a cron job overlapping a run
// started by hand): one does the work, the other ends with errorlevel 7 or
// finds nothing left; either way every request is answered exactly once.
TEST(InterruptedRuns, TwoRunsStartedTogetherAnswerEachRequestOnce) {
  const Files station = RichStation(12);
  const Files inbound = Requests(12);
  TempDir reference;
  WriteFiles(reference, station);
  ASSERT_EQ(RunProgram(reference).Code, 2);
  const Examined expected = Examine(reference.Snapshot(), inbound, station);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    TempDir dir;
    WriteFiles(dir, station);
    pid_t first = StartProgram(dir), second = StartProgram(dir);
    int codes[2] = {-1, -1}, k = 0;
    for (pid_t pid : {first, second}) {
      int status = 0;
      waitpid(pid, &status, 0);
      codes[k++] = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::sort(codes, codes + 2);
    EXPECT_TRUE((codes[0] == 2 && codes[1] == 7) || (codes[0] <= 1 && codes[1] == 2))
        << codes[0] << " " << codes[1];
    Examined e = Examine(dir.Snapshot(), inbound, station);
    CompareReplies(e, expected, e.faults);
    EXPECT_TRUE(e.faults.empty()) << ::testing::PrintToString(e.faults);
  }
}

}  // namespace
}  // namespace zlx::test
