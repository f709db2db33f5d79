// The file-list catalogue: which node lists a directory holds, in name order.
#include "filelists/catalogue.h"

#include <algorithm>
#include <set>

#include "core/text.h"

namespace zlx {

namespace {

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

}  // namespace

// Names were once checked on their first eight characters only, so that
// "010EA005 second copy.asf" was filed as a second list of 1:234/5.
bool IsListFileName(std::string_view name) {
  if (name.size() != 12 || UpperCase(name.substr(8)) != ".ASF") return false;
  return std::all_of(name.begin(), name.begin() + 8, IsHexDigit);
}

// One node has one list: of names that differ only in case (which a DOS
// directory cannot hold), the first in byte order is the list.
FileListScan ScanFileLists(Disk& disk, const std::string& dir) {
  std::vector<std::string> names = disk.ListFiles(dir, "asf");
  std::sort(names.begin(), names.end());
  FileListScan scan;
  std::set<std::string> nodes;
  for (std::string& name : names) {
    if (IsListFileName(name) && nodes.insert(UpperCase(name.substr(0, 8))).second)
      scan.Lists.push_back(name.substr(0, 8));
    else
      scan.Strays.push_back(std::move(name));
  }
  return scan;
}

FileListCatalogue BuildFileListCatalogue(Disk& disk, const std::string& dir) {
  return ScanFileLists(disk, dir).Lists;
}

}  // namespace zlx
