// The file list a member node's cataloguer writes: one line per item, each a
// control-code byte, its value and CR LF. Readers share these primitives.
#pragma once

#include <string>

#include "core/files.h"

namespace zlx {

enum ListLineCode : int {
  LineOs = 1,
  LineHeader = 2,
  LineAddress = 3,
  LineName = 4,
  LinePhone = 5,
  LineSection = 6,
  LineFileName = 7,
  LineFileLength = 8,
  LineFileDate = 9,
  LineDescription = 10,
  LineMagicName = 11,
  LineMagicDescription = 12,
  LineAka = 13,
};

// The code read at the end of a list (Ctrl-Z or the end of the file).
constexpr int kEndOfList = 26;

// Reads a list line by line. The code byte is taken before any line end is
// looked for, because codes 10 and 13 are the bytes of LF and CR.
class ListReader {
 public:
  ListReader(Disk& disk, const std::string& path) : in_(disk, path) {}
  // A list already in memory, read in place; the bytes must outlive the reader.
  explicit ListReader(std::string_view bytes) : in_(bytes) {}
  // The next byte, or kEndOfList at the end of the list.
  int ReadCode();
  // The bytes up to the next CR or the end, at most 255 of them kept.
  std::string ReadValue();
  // Skips to the next CR (or the end), over it and one LF right after it.
  void NextLine();
  // ReadValue, then NextLine.
  std::string ReadRest() {
    std::string value = ReadValue();
    NextLine();
    return value;
  }
  // True once nothing but the end of the list is ahead: right after the last
  // line's CR LF, before any code has been read at the end.
  bool AtEnd() { return Peek() == kEndOfList; }

 private:
  int Peek();
  void SkipValue(std::string* kept);
  InFile in_;
  bool ended_ = false;
};

}  // namespace zlx
