// The catalogue of the file lists on hand in a directory: their names, sorted.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/files.h"

namespace zlx {

// ListNames (file names without their extension) in ascending byte order.
using FileListCatalogue = std::vector<std::string>;

// A list's file name is a node's ListName, eight characters in either case
// as MakeListName writes them (hexadecimal, letters past F for the larger
// numbers), and ".asf" in either case; any other name is no node's list,
// nor is a second spelling of one node's name ("0G" for "10").
bool IsListFileName(std::string_view name);

// What a directory holds under *.asf: the lists, and the other names that
// end in .asf (a second copy, a name with blanks, a long name), which no
// node's list has and which are never served.
struct FileListScan {
  FileListCatalogue Lists;
  std::vector<std::string> Strays;  // whole file names, in ascending byte order
};
FileListScan ScanFileLists(Disk& disk, const std::string& dir);

// The lists of dir; a missing directory gives an empty catalogue.
FileListCatalogue BuildFileListCatalogue(Disk& disk, const std::string& dir);

}  // namespace zlx
