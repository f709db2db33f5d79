// The file-list catalogue: which node lists a directory holds, in name order.
#include "filelists/catalogue.h"

#include <algorithm>
#include <set>

#include "core/address.h"
#include "core/text.h"

namespace zlx {

namespace {

bool IsListNameCharacter(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

// Names were once checked on their first eight characters only, so that
// "010EA005 second copy.asf" was filed as a second list of 1:234/5.
bool IsListFileName(std::string_view name) {
  if (name.size() != 12 || UpperCase(name.substr(8)) != ".ASF") return false;
  const std::string_view listName = name.substr(0, 8);
  if (!std::all_of(listName.begin(), listName.end(), IsListNameCharacter)) return false;
  return UpperCase(listName) == MakeListName(ListNameToAddress(listName));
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
