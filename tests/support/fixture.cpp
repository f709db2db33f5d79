// Test helpers: scratch stations, a failing disk, message and list builders.
#include "support/fixture.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace zlx::test {

// Gives tests a scratch directory on the real file system, fills it with a station, and writes and
// reads the messages and lists used there. A TempDir owns its directory for as long as it lives,
// and the other helpers take names relative to it. TestMessage::Encode and LoadMessage go opposite
// ways through the same header format, while FaultyDisk wraps another disk and makes one armed
// operation fail. The constructor draws random names until create_directory reports a new
// directory, so an existing one is never taken over.
TempDir::TempDir() {
  std::random_device rd;
  for (;;) {
    fs::path p = fs::temp_directory_path() / ("zlx-test-" + std::to_string(rd()));
    if (fs::create_directory(p)) {
      path_ = p.string();
      return;
    }
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  // A test may have taken rights away, and without them the tree can be neither walked nor
  // removed. The root comes first because the walk starts by reading it; below it, a directory
  // gets its rights back in the loop body, before the iterator steps into it.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  for (auto& e : fs::recursive_directory_iterator(path_, ec))
    fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
  // A failure lands in `ec` and is ignored, so leftovers don't fail a test.
  fs::remove_all(path_, ec);
}

void TempDir::Write(const std::string& name, const std::string& bytes) const {
  fs::path p = fs::path(path_) / name;
  fs::create_directories(p.parent_path());
  // Binary mode keeps CR LF and NUL bytes as given, and an existing file is replaced, not
  // extended.
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string TempDir::Read(const std::string& name) const {
  // A missing file and an empty one both read as "", so use Exists to tell them apart.
  std::ifstream in(fs::path(path_) / name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool TempDir::Exists(const std::string& name) const { return fs::exists(fs::path(path_) / name); }

void TempDir::MakeDir(const std::string& name) const { fs::create_directories(fs::path(path_) / name); }

std::vector<std::string> TempDir::List(const std::string& dir) const {
  std::vector<std::string> names;
  std::error_code ec;
  // A directory that can't be opened gives an empty list. Subdirectories are listed along with
  // files, and the sort makes the result independent of the order the system returns.
  for (auto& e : fs::directory_iterator(fs::path(path_) / dir, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void TempDir::SetDate(const std::string& name, const DosDateTime& date) const {
  // The disk is rooted at the scratch directory, so `name` stays relative as in the other helpers.
  RealDisk(path_).SetStamp(name, date);
}

std::map<std::string, std::string> TempDir::Snapshot() const {
  std::map<std::string, std::string> files;
  for (auto& e : fs::recursive_directory_iterator(path_)) {
    std::string name = fs::relative(e.path(), path_).string();
    // The slash keeps directories apart from empty files, so comparing two snapshots also shows a
    // directory that was added or removed, even an empty one.
    if (e.is_directory()) files[name + "/"] = "";
    else files[name] = Read(name);
  }
  return files;
}

bool FaultyDisk::Hits(Op op, const std::string& path) {
  if (!armed_ || op != op_) return false;
  if (!part_.empty() && path.find(part_) == std::string::npos) return false;
  // With skip 1 the first matching call passes and the second fails; a third passes again because
  // the hit disarms the fault. Calls that don't match leave the count alone.
  if (skip_ > 0) {
    --skip_;
    return false;
  }
  armed_ = false;
  return true;
}

int FaultyDisk::Probe(const std::string& path) {
  // The caller sees the failure as a returned code, not as an exception.
  if (Hits(kProbe, path)) return code_;
  return inner_.Probe(path);
}

namespace {

class FaultyRead : public ReadHandle {
 public:
  FaultyRead(std::unique_ptr<ReadHandle> inner, FaultyDisk& disk, std::string path)
      : inner_(std::move(inner)), disk_(disk), path_(std::move(path)) {}
  std::size_t Read(char* b, std::size_t n) override {
    // The disk is asked at each read, not at opening, so a test may arm the fault while the file
    // is already open.
    if (disk_.Hits(FaultyDisk::kRead, path_)) throw DosError(disk_.Code(), path_);
    return inner_->Read(b, n);
  }

 private:
  std::unique_ptr<ReadHandle> inner_;
  FaultyDisk& disk_;
  std::string path_;
};

class FaultyWrite : public WriteHandle {
 public:
  FaultyWrite(std::unique_ptr<WriteHandle> inner, FaultyDisk& disk, std::string path)
      : inner_(std::move(inner)), disk_(disk), path_(std::move(path)) {}
  void Write(const char* d, std::size_t n) override {
    if (disk_.Hits(FaultyDisk::kWrite, path_)) throw DosError(disk_.Code(), path_);
    inner_->Write(d, n);
  }
  void Close() override {
    // A hit throws before the inner close, so code under test meets a file whose data was written
    // but whose close failed.
    if (disk_.Hits(FaultyDisk::kClose, path_)) throw DosError(disk_.Code(), path_);
    inner_->Close();
  }

 private:
  std::unique_ptr<WriteHandle> inner_;
  FaultyDisk& disk_;
  std::string path_;
};

}  // namespace

std::unique_ptr<ReadHandle> FaultyDisk::OpenRead(const std::string& path) {
  if (Hits(kOpenRead, path)) throw DosError(code_, path);
  return std::make_unique<FaultyRead>(inner_.OpenRead(path), *this, path);
}

std::unique_ptr<WriteHandle> FaultyDisk::OpenWrite(const std::string& path, bool append) {
  if (Hits(kOpenWrite, path)) throw DosError(code_, path);
  return std::make_unique<FaultyWrite>(inner_.OpenWrite(path, append), *this, path);
}

std::unique_ptr<WriteHandle> FaultyDisk::CreateNew(const std::string& path) {
  // Creating shares kOpenWrite with OpenWrite, so one armed fault catches whichever of the two
  // comes first.
  if (Hits(kOpenWrite, path)) throw DosError(code_, path);
  auto inner = inner_.CreateNew(path);
  // Null is passed on unwrapped so that callers can still test for it.
  if (!inner) return nullptr;
  return std::make_unique<FaultyWrite>(std::move(inner), *this, path);
}

bool FaultyDisk::RenameNew(const std::string& from, const std::string& to) {
  // Either path can trigger the fault, `from` being asked first, and a skip may be used up by both
  // within one call.
  if (Hits(kRename, from) || Hits(kRename, to)) throw DosError(code_, from);
  return inner_.RenameNew(from, to);
}

std::unique_ptr<FileLock> FaultyDisk::TryLock(const std::string& path) {
  if (Hits(kLock, path)) throw DosError(code_, path);
  return inner_.TryLock(path);
}

void FaultyDisk::Remove(const std::string& path) {
  if (Hits(kRemove, path)) throw DosError(code_, path);
  inner_.Remove(path);
}

void FaultyDisk::Rename(const std::string& from, const std::string& to) {
  if (Hits(kRename, from) || Hits(kRename, to)) throw DosError(code_, from);
  inner_.Rename(from, to);
}

void FaultyDisk::MakeDirectory(const std::string& path) {
  if (Hits(kMkdir, path)) throw DosError(code_, path);
  inner_.MakeDirectory(path);
}

std::vector<std::string> TestRun::Lines() const {
  std::vector<std::string> lines;
  std::string text = console.str();
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    // Text without a closing CR LF still counts as a line. "a\r\n\r\nb" gives "a", "" and "b",
    // while a CR LF at the very end adds no empty line.
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

std::string TestMessage::Encode() const {
  MessageHeader h;
  h.FromName = From;
  h.ToName = To;
  h.Subject = Subject;
  // A fixed date makes the same message encode to the same bytes on each run.
  h.Date = "01 Jan 26  00:00:00";
  h.OrigZone = static_cast<uint16_t>(Orig.Zone);
  h.OrigNet = static_cast<uint16_t>(Orig.Net);
  h.OrigNode = static_cast<uint16_t>(Orig.Node);
  h.DestZone = static_cast<uint16_t>(Dest.Zone);
  h.DestNet = static_cast<uint16_t>(Dest.Net);
  h.DestNode = static_cast<uint16_t>(Dest.Node);
  h.Attribute = Attribute;
  std::string bytes = EncodeHeader(h);
  for (const std::string& line : Lines) bytes += line + "\r";
  // The NUL is added even when Lines is empty, so the shortest message is a header and one NUL.
  bytes.push_back('\0');
  return bytes;
}

std::string EncodeList(const std::vector<ListLine>& lines) {
  std::string bytes;
  for (const ListLine& l : lines) {
    // The code goes out as one raw byte, not as digits. Code 10 is therefore the byte LF, and a
    // reader has to look for the pair CR LF, not for LF alone.
    bytes.push_back(static_cast<char>(l.Code));
    bytes += l.Value;
    bytes += "\r\n";
  }
  return bytes;
}

std::vector<ListLine> SampleList(const std::string& address, const std::string& name) {
  // EncodeList keeps this order and does not sort: 11 and 12 stand before 6 on purpose of
  // position, not of number.
  return {{1, "A"},          {2, "ZanList file list"}, {3, address},        {4, name},
          {5, "555-123-4567"}, {11, "FILES"},          {12, "All files here"}, {6, "Utilities"},
          {7, "PKZ204G.EXE"}, {8, "202574"},           {9, "930201"},        {10, "PKZIP archiver version 2.04g"}};
}

StoredMessage LoadMessage(const TempDir& dir, const std::string& name) {
  std::string bytes = dir.Read(name);
  StoredMessage m;
  // ADD_FAILURE marks the test as failed but lets it run on, so the caller gets a message with
  // empty text, and DecodeHeader never sees fewer bytes than a header.
  if (bytes.size() < kHeaderSize) {
    ADD_FAILURE() << name << " is " << bytes.size() << " bytes, shorter than a header";
    return m;
  }
  m.Header = DecodeHeader(bytes);
  m.Text = bytes.substr(kHeaderSize);
  return m;
}

std::vector<std::string> BodyLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    // What follows the last CR LF is kept as a line of its own: "a\r\n" and a closing NUL give "a"
    // and a line holding just the NUL.
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

void WriteStation(const TempDir& dir, const std::string& extraConfig) {
  // Four of these names are repeated in the configuration below, so change them in both places.
  for (const char* d : {"netmail", "netfiles", "filelists", "outbound", "backup"}) dir.MakeDir(d);
  // `extraConfig` is appended as it stands, after the required settings, and must bring its own CR
  // LF line ends.
  dir.Write("zandrlox.cfg",
            "NODE 1:396/1\r\nNETMAIL netmail\r\nNETFILES netfiles\r\nFILELISTS filelists\r\n"
            "OUTPATH outbound\r\nORIGIN Test Archive Server\r\n" + extraConfig);
  dir.Write("zandrhlp.txt", "Send HELP for help.\r\n");
  dir.Write("zandrreg.txt", "Send REGISTER to register.\r\n");
  // Writing "" still creates the file, so the registry exists and is empty.
  dir.Write("zandrlox.reg", "");
  dir.Write("zandrlox.rte", "NORM ALL\r\n");
}

}  // namespace zlx::test
