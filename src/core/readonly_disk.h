// A disk that reads through to another and withholds every change, noting
// what it would have done: the station check runs the run's own start-up
// code over it and so cannot alter a file.
#pragma once

#include <string>
#include <vector>

#include "core/disk.h"
#include "core/fast_disk.h"

namespace zlx {

class ReadOnlyDisk : public Disk, private FastDisk {
 public:
  explicit ReadOnlyDisk(Disk& inner) : inner_(inner) {}

  int Probe(const std::string& path) override { return inner_.Probe(path); }
  bool IsDirectory(const std::string& path) override { return inner_.IsDirectory(path); }
  bool IsSymlink(const std::string& path) override { return inner_.IsSymlink(path); }
  std::unique_ptr<ReadHandle> OpenRead(const std::string& path) override { return inner_.OpenRead(path); }
  std::vector<std::string> ListFiles(const std::string& dir, const std::string& ext) override {
    return inner_.ListFiles(dir, ext);
  }
  std::vector<DirectoryEntry> ScanDirectory(const std::string& dir) override {
    return inner_.ScanDirectory(dir);
  }
  std::optional<DosDateTime> GetStamp(const std::string& path) override { return inner_.GetStamp(path); }
  int ProbeWrite(const std::string& path) override { return inner_.ProbeWrite(path); }
  // Of the fast operations only the inner disk's view (a list checked as a
  // run checks it); the rest would change the disk, and decline.
  FastDisk* Fast() override { return inner_.Fast() ? this : nullptr; }
  std::unique_ptr<FileView> ViewFile(const std::string& path) override { return inner_.Fast()->ViewFile(path); }

  // Nothing reaches the inner disk: a write goes nowhere, the rest is only noted.
  std::unique_ptr<WriteHandle> OpenWrite(const std::string& path, bool append) override;
  std::unique_ptr<WriteHandle> OpenNew(const std::string& path) override;
  void Remove(const std::string& path) override;
  void Rename(const std::string& from, const std::string& to) override;
  bool RenameNew(const std::string& from, const std::string& to) override;
  // The check takes no lock: it changes nothing that a run could trip over.
  std::unique_ptr<FileLock> TryLock(const std::string& path) override;
  void MakeDirectory(const std::string& path) override;
  void RemoveDirectory(const std::string& path) override;
  void SetStamp(const std::string& path, const DosDateTime& stamp) override;
  // Nothing was written.
  void Flush(const std::string&) override {}

  // What was withheld, in order, one sentence each ("create zandrlox.reg").
  const std::vector<std::string>& Withheld() const { return withheld_; }

 private:
  void Note(std::string change);
  Disk& inner_;
  std::vector<std::string> withheld_;
};

}  // namespace zlx
