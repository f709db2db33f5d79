// The scratch directory of a test.
#include "support/temp_dir.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "core/posix_disk.h"

namespace fs = std::filesystem;

namespace zlx::test {

// Gives a test a directory of its own, from a constructor that draws random names until it can
// create one to a destructor that deletes the tree. The methods in between join relative names to
// path_ and work on the filesystem directly, except SetDate, which goes through RealDisk.
TempDir::TempDir() {
  std::random_device rd;
  for (;;) {
    fs::path p = fs::temp_directory_path() / ("zlx-test-" + std::to_string(rd()));
    // False means that the directory already exists, perhaps from a test running in parallel, so
    // another name is drawn.
    if (fs::create_directory(p)) {
      path_ = p.string();
      return;
    }
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  // Owner rights come back from the top down: a directory gets them before the walk steps into it,
  // so that its entries can be listed and removed.
  for (auto& e : fs::recursive_directory_iterator(path_, ec))
    fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

void TempDir::Write(const std::string& name, const std::string& bytes) const {
  fs::path p = fs::path(path_) / name;
  // An output stream creates the file but not its parent directories.
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string TempDir::Read(const std::string& name) const {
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
  // With ec, a missing directory gives an empty list instead of an exception. Subdirectories are
  // listed too.
  for (auto& e : fs::directory_iterator(fs::path(path_) / dir, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void TempDir::SetDate(const std::string& name, const DosDateTime& date) const {
  RealDisk(path_).SetStamp(name, date);
}

std::map<std::string, std::string> TempDir::Snapshot() const {
  std::map<std::string, std::string> files;
  for (auto& e : fs::recursive_directory_iterator(path_)) {
    std::string name = fs::relative(e.path(), path_).string();
    // The closing "/" tells an empty directory from an empty file.
    if (e.is_directory()) files[name + "/"] = "";
    else files[name] = Read(name);
  }
  return files;
}

}  // namespace zlx::test
