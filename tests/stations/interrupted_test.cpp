// A rich station run cut short at every moment: in-process, a fault at each
// file operation in turn (a disk that fills, or a run that dies right there
// and does nothing more), and as a real process killed with SIGKILL at many
// moments. Each time one more run follows; then every request must have been
// answered (and copied to the backup directory) exactly once, no message may
// be half-written, and the registry, AKA and control files and the lists
// must be whole.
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
#include "core/text.h"
#include "netmail/scan.h"
#include "support/program_runner.h"
#include "support/replies.h"
#include "support/station.h"

namespace zlx::test {
namespace {

using Files = std::map<std::string, std::string>;

std::string BigList(const std::string& address, const std::string& name, int files) {
  std::vector<ListLine> lines = {{1, "A"}, {2, "ZanList file list"}, {3, address}, {4, name},
                                 {5, "555-123-4567"}, {6, "Utilities"}};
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

// A station whose run does maintenance (a new month: the registered node's
// list is file-requested), takes in a new list, and answers the requests,
// one of them with a reply long enough to be cut at MAXREPLY.
Files RichStation(int extraSearches) {
  Files f = Requests(extraSearches);
  f["zandrlox.cfg"] =
      "NODE 1:396/1\r\nNETMAIL netmail\r\nNETFILES netfiles\r\nFILELISTS filelists\r\nOUTPATH outbound\r\n"
      "ORIGIN Test Archive Server\r\nLOG\r\nBACKUP\r\nBACKUPDIR backup\r\nMAXREPLY 2\r\n";
  f["zandrhlp.txt"] = "Send HELP for help.\r\n";
  f["zandrreg.txt"] = "Send REGISTER to register.\r\n";
  f["zandrlox.reg"] = "1:105/42 1:105/42\r\n";
  f["zandrlox.rte"] = "NORM ALL\r\n";
  f["zandrlox.aka"] = "1:105/42 2:250/42\r\n";
  f["zandrlox.ctl"] = "11\r\n2\r\n";
  f["filelists/0106902A.asf"] = BigList("1:105/42", "Lakeside", 200);
  f["filelists/0112C003.asf"] = BigList("1:300/3", "Hilltop", 20);
  f["netfiles/0112C003.asf"] = BigList("1:300/3", "Hilltop_New", 40);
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
  if (FieldText(h.Subject) != "Inquiry results.") return;
  const std::string to = AddressText({static_cast<int16_t>(h.DestZone), static_cast<int16_t>(h.DestNet),
                                      static_cast<int16_t>(h.DestNode), 0});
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

// Every requester has exactly one reply, whole, with the reference's parts.
// A registration answered again after its registry line was written says
// "already registered", and is just as much one reply.
void CompareReplies(const Examined& e, const Examined& reference, std::vector<std::string>& faults) {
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
    bool reRegistered = joined.find("is already registered here.") != std::string::npos && to == "1:100/2";
    if (joined != expected && !reRegistered)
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

TEST(InterruptedRuns, SigkillAtManyMomentsLosesNothingAndRepeatsNothing) {
  const Files station = RichStation(12);
  const Files inbound = Requests(12);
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
