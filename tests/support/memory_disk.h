// A disk held in memory: the same DOS semantics as the real one (case-blind
// names, "\" or "/" separators, DOS error numbers), for fuzzing and for tests
// that need no real directory.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "core/disk.h"
#include "core/fast_disk.h"

namespace zlx {

// Of the fast operations it offers only the view, a copy that takes exactly
// the file's room, so that the sanitizer sees any look past the end as a
// mapped file's last page would fault on it; the rest decline, and the code
// above it takes the plain paths.
class MemoryDisk : public Disk, private FastDisk {
 public:
  MemoryDisk();
  // Puts a file in place, creating its directories.
  void Put(const std::string& path, std::string bytes);
  // The bytes of a file; empty when it does not exist.
  std::string Get(const std::string& path) const;
  bool Has(const std::string& path) const;
  // Every file by the name it was created with ("/" separators) and its bytes.
  std::map<std::string, std::string> Files() const;

  int Probe(const std::string& path) override;
  bool IsDirectory(const std::string& path) override;
  std::unique_ptr<ReadHandle> OpenRead(const std::string& path) override;
  std::unique_ptr<WriteHandle> OpenWrite(const std::string& path, bool append) override;
  std::unique_ptr<WriteHandle> OpenNew(const std::string& path) override;
  void Remove(const std::string& path) override;
  void Rename(const std::string& from, const std::string& to) override;
  bool RenameNew(const std::string& from, const std::string& to) override;
  // Locks are held by name, as another process's lock would be.
  std::unique_ptr<FileLock> TryLock(const std::string& path) override;
  void MakeDirectory(const std::string& path) override;
  void RemoveDirectory(const std::string& path) override;
  std::vector<std::string> ListFiles(const std::string& dir, const std::string& ext) override;
  std::vector<DirectoryEntry> ScanDirectory(const std::string& dir) override;
  std::optional<DosDateTime> GetStamp(const std::string& path) override;
  void SetStamp(const std::string& path, const DosDateTime& stamp) override;
  // Memory keeps nothing over a power cut: nothing to flush.
  void Flush(const std::string&) override {}
  FastDisk* Fast() override { return this; }
  // The file's bytes as they are now, with the errors of OpenRead.
  std::unique_ptr<FileView> ViewFile(const std::string& path) override;

 private:
  struct File {
    std::string Name;  // as created
    std::string Bytes;
    DosDateTime Stamp;
  };
  static std::string Key(const std::string& path);
  static std::string ParentKey(const std::string& key);
  void RequireParent(const std::string& key, const std::string& path) const;
  const std::string& BytesToRead(const std::string& path) const;
  std::map<std::string, File> files_;
  std::set<std::string> dirs_;
  std::shared_ptr<std::set<std::string>> locks_ = std::make_shared<std::set<std::string>>();
};

}  // namespace zlx
