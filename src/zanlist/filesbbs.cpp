// The files.bbs reader: one pass, line by line, with the entry that a
// continuation line belongs to carried along.
#include "zanlist/filesbbs.h"

#include <cstring>
#include <string_view>

#include "core/text.h"

namespace zlx {

namespace {

bool IsBlank(char c) { return c == ' '; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view TrimLeft(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  return text;
}

std::string_view Trim(std::string_view text) {
  text = TrimLeft(text);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The first blank-separated word of a text that begins with no blank.
std::string_view FirstWord(std::string_view text) { return text.substr(0, text.find(' ')); }

std::string_view AfterFirstWord(std::string_view text) {
  auto blank = text.find(' ');
  return blank == std::string_view::npos ? std::string_view() : TrimLeft(text.substr(blank));
}

// Lines that describe no file: comment and separator lines, headings in
// colour (they start with an escape or another control byte), and lines that
// start with a character no DOS file name can start with.
bool IsSeparatorLine(std::string_view line) {
  unsigned char first = static_cast<unsigned char>(line.front());
  return first < 32 || std::strchr("-;=*+|<>/\\:,?[]", first) != nullptr;
}

bool AllDigits(std::string_view text, std::size_t least, std::size_t most) {
  if (text.size() < least || text.size() > most) return false;
  for (char c : text)
    if (!IsDigit(c)) return false;
  return true;
}

// 12/15/2010, 15.12.10, 2010-12-15: three numbers with one kind of separator.
bool IsDateWord(std::string_view word) {
  std::size_t first = word.find_first_of("/-.");
  if (first == std::string_view::npos) return false;
  std::size_t second = word.find(word[first], first + 1);
  if (second == std::string_view::npos) return false;
  return AllDigits(word.substr(0, first), 1, 4) && AllDigits(word.substr(first + 1, second - first - 1), 1, 2) &&
         AllDigits(word.substr(second + 1), 1, 4);
}

// 06:34, 18:34:05, 6:34pm, 11:00p.
bool IsTimeWord(std::string_view word) {
  std::string upper = UpperCase(word);
  if (upper.ends_with("AM") || upper.ends_with("PM")) word.remove_suffix(2);
  else if (upper.ends_with("A") || upper.ends_with("P")) word.remove_suffix(1);
  std::size_t colon = word.find(':');
  if (colon == std::string_view::npos || !AllDigits(word.substr(0, colon), 1, 2)) return false;
  std::string_view rest = word.substr(colon + 1);
  if (AllDigits(rest, 2, 2)) return true;
  return rest.size() == 5 && rest[2] == ':' && AllDigits(rest.substr(0, 2), 2, 2) && AllDigits(rest.substr(3), 2, 2);
}

bool IsMeridiemWord(std::string_view word) {
  std::string upper = UpperCase(word);
  return upper == "AM" || upper == "PM";
}

// 11258 or 11,258 or 1.234.567.
bool IsSizeWord(std::string_view word) {
  if (word.empty() || !IsDigit(word.front())) return false;
  for (char c : word)
    if (!IsDigit(c) && c != ',' && c != '.') return false;
  return true;
}

bool IsSizeUnitWord(std::string_view word) {
  std::string upper = UpperCase(word);
  return upper == "BYTES" || upper == "BYTE" || upper == "B";
}

// A download counter such as [12] or [ 3], kept by some packages right after the name.
std::string_view WithoutCounter(std::string_view text) {
  if (text.empty() || text.front() != '[') return text;
  std::size_t close = text.find(']');
  if (close == std::string_view::npos || close < 2) return text;
  for (char c : text.substr(1, close - 1))
    if (!IsDigit(c) && !IsBlank(c)) return text;
  return TrimLeft(text.substr(close + 1));
}

// A column of date, time and size (12/15/2010 06:34 PM  11258 Bytes). It is
// taken only when it opens with a date, so that a description that begins
// with a number keeps it.
std::string_view WithoutDateColumn(std::string_view text) {
  if (!IsDateWord(FirstWord(text))) return text;
  text = AfterFirstWord(text);
  if (IsTimeWord(FirstWord(text))) text = AfterFirstWord(text);
  if (IsMeridiemWord(FirstWord(text))) text = AfterFirstWord(text);
  if (IsSizeWord(FirstWord(text))) {
    text = AfterFirstWord(text);
    if (IsSizeUnitWord(FirstWord(text))) text = AfterFirstWord(text);
  }
  return text;
}

// A file entry line: the name (in quotes when it has blanks) and the description.
DescribedFile ReadEntryLine(std::string_view line, long number) {
  DescribedFile entry;
  entry.Line = number;
  std::string_view rest;
  if (line.front() == '"' && line.find('"', 1) != std::string_view::npos) {
    std::size_t close = line.find('"', 1);
    entry.Name = std::string(line.substr(1, close - 1));
    rest = TrimLeft(line.substr(close + 1));
  } else {
    entry.Name = std::string(FirstWord(line));
    rest = AfterFirstWord(line);
  }
  entry.Description = std::string(Trim(WithoutDateColumn(WithoutCounter(rest))));
  return entry;
}

// The text of a continuation line: after its blanks, a "|" or "+" marker if
// there is one, then the text.
std::string_view ContinuationText(std::string_view line) {
  line = TrimLeft(line);
  if (!line.empty() && (line.front() == '|' || line.front() == '+')) line.remove_prefix(1);
  return Trim(line);
}

void Join(std::string& description, std::string_view more) {
  if (more.empty()) return;
  if (!description.empty()) description += ' ';
  description.append(more);
}

// Lines are kept whole up to this bound: a description is cut at 255 bytes
// only once its continuation lines are joined, not at 255 bytes of its line.
constexpr std::size_t kLongestLine = 4096;

}  // namespace

void ForEachDescription(Disk& disk, const std::string& path, const std::function<void(DescribedFile&)>& take) {
  TextReader in(disk, path, kLongestLine);
  std::string line;
  long number = 0;
  DescribedFile entry;  // the last entry, while it may take continuation lines
  bool held = false;
  auto hand = [&] {
    if (held) take(entry);
    held = false;
  };
  while (in.ReadLine(line)) {
    ++number;
    for (char& c : line)
      if (c == '\t') c = ' ';
    if (Trim(line).empty()) continue;
    if (IsBlank(line.front())) {
      if (held) Join(entry.Description, ContinuationText(line));
      continue;
    }
    hand();
    held = !IsSeparatorLine(line);
    if (held) entry = ReadEntryLine(line, number);
  }
  hand();
}

std::vector<DescribedFile> ReadDescriptions(Disk& disk, const std::string& path) {
  std::vector<DescribedFile> files;
  ForEachDescription(disk, path, [&](DescribedFile& file) { files.push_back(std::move(file)); });
  return files;
}

}  // namespace zlx
