// Test helpers: a scratch station directory, file helpers, a disk that fails
// on demand, and builders for stored messages and file lists.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/dosfs.h"
#include "core/run.h"
#include "netmail/message.h"

namespace zlx::test {

// A fresh directory under the system's temporary directory, removed afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  void Write(const std::string& name, const std::string& bytes) const;  // creates directories
  std::string Read(const std::string& name) const;                      // "" when missing
  bool Exists(const std::string& name) const;
  void MakeDir(const std::string& name) const;
  // Names of the files in a directory (relative), sorted.
  std::vector<std::string> List(const std::string& dir = ".") const;
  // Sets a file's modification time to the given local date.
  void SetDate(const std::string& name, const DosDateTime& date) const;

 private:
  std::string path_;
};

// A disk that passes everything to a real one, except that a chosen operation
// fails with a chosen DOS error number.
class FaultyDisk : public Disk {
 public:
  enum Op { kProbe, kOpenRead, kRead, kOpenWrite, kWrite, kClose, kRemove, kRename, kMkdir };
  explicit FaultyDisk(Disk& inner) : inner_(inner) {}
  // Fails op (on a path containing pathPart; any path when empty) with code,
  // skipping the first `skip` matches.
  void FailOn(Op op, std::string pathPart, int code, int skip = 0) {
    op_ = op;
    part_ = std::move(pathPart);
    code_ = code;
    skip_ = skip;
    armed_ = true;
  }
  int Probe(const std::string& path) override;
  bool IsDirectory(const std::string& path) override { return inner_.IsDirectory(path); }
  std::unique_ptr<ReadHandle> OpenRead(const std::string& path) override;
  std::unique_ptr<WriteHandle> OpenWrite(const std::string& path, bool append) override;
  void Remove(const std::string& path) override;
  void Rename(const std::string& from, const std::string& to) override;
  void MakeDirectory(const std::string& path) override;
  void RemoveDirectory(const std::string& path) override { inner_.RemoveDirectory(path); }
  std::vector<std::string> ListFiles(const std::string& dir, const std::string& ext) override {
    return inner_.ListFiles(dir, ext);
  }
  std::optional<DosDateTime> GetStamp(const std::string& path) override { return inner_.GetStamp(path); }
  void SetStamp(const std::string& path, const DosDateTime& s) override { inner_.SetStamp(path, s); }

  bool Hits(Op op, const std::string& path);
  int Code() const { return code_; }

 private:
  Disk& inner_;
  Op op_ = kProbe;
  std::string part_;
  int code_ = 0, skip_ = 0;
  bool armed_ = false;
};

// A run over a scratch station with a fixed clock and a captured console.
struct TestRun {
  explicit TestRun(const std::string& root, DosDateTime now = {2026, 12, 22, 10, 30, 0})
      : disk(root), clock(now), run(disk, clock, console) {}
  RealDisk disk;
  FixedClock clock;
  std::ostringstream console;
  Run run;
  // Console lines without their CR LF.
  std::vector<std::string> Lines() const;
};

// A stored message for tests: header fields and a text body (lines joined by CR).
struct TestMessage {
  std::string From = "Joe User";
  std::string To = "Zanderlox";
  std::string Subject = "request";
  NodeAddress Orig{1, 100, 5, 0};
  NodeAddress Dest{1, 396, 1, 0};
  uint16_t Attribute = 0;
  std::vector<std::string> Lines;  // each ended by CR
  std::string Encode() const;       // header, text, NUL
};

// Writes the bytes of a file list: each line is code byte, value, CR LF.
struct ListLine {
  int Code;
  std::string Value;
};
std::string EncodeList(const std::vector<ListLine>& lines);
// A small well-formed list for a node.
std::vector<ListLine> SampleList(const std::string& address, const std::string& name = "Test_BBS");

// A stored message read back: its header and its text (the bytes after the
// header, up to and including the closing NUL and what follows it).
struct StoredMessage {
  MessageHeader Header;
  std::string Text;
  std::string From() const { return FieldText(Header.FromName); }
  std::string To() const { return FieldText(Header.ToName); }
  std::string Subject() const { return FieldText(Header.Subject); }
};
// Reads a message file; fails the test when it is shorter than a header.
StoredMessage LoadMessage(const TempDir& dir, const std::string& name);
// The text lines of a message body split at CR LF (kludge lines keep their 0x01).
std::vector<std::string> BodyLines(const std::string& text);

// A minimal station: config, help and info texts, registry, directories.
void WriteStation(const TempDir& dir, const std::string& extraConfig = "");

}  // namespace zlx::test
