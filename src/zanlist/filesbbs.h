// Reading the description files (files.bbs) that BBS packages keep beside
// their file areas, in the several forms those packages write.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/files.h"

namespace zlx {

// One file entry of a description file, as written: the name may still be one
// the directory lacks or one a file list cannot carry.
struct DescribedFile {
  std::string Name;
  std::string Description;  // continuation lines joined with one blank
  long Line = 0;            // where the entry begins
};

// The file entries of a description file in file order. Blank, comment and
// separator lines are skipped; continuation lines join the entry above them;
// a download counter or a date, time and size column after the name is left
// out. Bytes from 128 up are kept; tabs count as blanks; Ctrl-Z ends the file.
std::vector<DescribedFile> ReadDescriptions(Disk& disk, const std::string& path);
// The same entries handed to take one at a time, each once its continuation
// lines are joined, so that a long description file is never held whole.
void ForEachDescription(Disk& disk, const std::string& path, const std::function<void(DescribedFile&)>& take);

}  // namespace zlx
