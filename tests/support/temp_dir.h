// A scratch directory for a test: files written, read and dated by their
// names relative to it, and everything removed afterwards.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/dates.h"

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
  // Every file below the directory (relative name) with its bytes, and every
  // directory (name and "/") with an empty text.
  std::map<std::string, std::string> Snapshot() const;

 private:
  std::string path_;
};

}  // namespace zlx::test
