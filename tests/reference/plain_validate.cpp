// The line-by-line check of a file list through ListReader: the reference
// the block check a run makes is compared with, in the tests, the fuzzers
// and the benchmarks.
#include "reference/plain_validate.h"

#include <algorithm>
#include <initializer_list>

#include "core/text.h"
#include "filelists/format.h"

namespace zlx {

namespace {

bool HasBlank(const std::string& text) { return text.find(' ') != std::string::npos; }

// The state of one pass: the reader, the number of the line whose code was
// read last, that code, and the results gathered so far.
struct ListCheck {
  ListReader& in;
  ValidationResult& result;
  long line = 0;
  int code = 0;
  long badCodeLine = -1;

  void Add(const std::string& text) {
    if (result.Messages.size() < kMaxListMessages) result.Messages.push_back(Cut(text));
  }
  std::string At() const { return " in line " + IntText(line) + "."; }
  void NextCode() {
    code = in.ReadCode();
    ++line;
  }
  // The value of the current line, and the next line: every value is shown
  // in replies with its control bytes as "?", which its sender hears of.
  std::string Value() {
    std::string value = in.ReadRest();
    if (badCodeLine != line && HasListControlByte(value)) Add(kControlByteWarning + At());
    return value;
  }
  void Expect(std::initializer_list<int> codes) {
    if (std::find(codes.begin(), codes.end(), code) != codes.end()) return;
    BadCode();
  }
  // A line whose code is not the one due is reported as that; its value is
  // not looked at for control bytes as well.
  void BadCode() {
    Add("Bad control code" + At());
    result.Unusable = true;
    badCodeLine = line;
  }
};

void CheckHeader(ListCheck& c, const ServerConfig& config, ListAkas& akas) {
  c.NextCode();
  c.Expect({LineOs});
  std::string os = c.Value();
  if (os.size() != 1 || os[0] < 'A' || os[0] > 'Z') c.Add("Bad operating system code" + c.At());

  c.NextCode();
  c.Expect({LineHeader});
  c.Value();  // only its bytes are checked

  c.NextCode();
  c.Expect({LineAddress});
  if (!ValidAddressText(c.Value())) {
    c.Add("Bad system address" + c.At());
    c.result.Unusable = true;
  }

  c.NextCode();
  c.Expect({LineName, LineAka});
  while (c.code == LineAka) {
    if (std::string message = akas.Take(c.Value()); !message.empty()) c.Add(message + c.At());
    c.NextCode();
  }
  c.Expect({LineName});
  c.Value();  // only its bytes are checked

  c.NextCode();
  c.Expect({LinePhone});
  if (!IsValidPhone(config, c.Value())) {
    c.Add("Bad telephone number" + c.At());
    c.result.Unusable = true;
  }
}

void CheckMagicNames(ListCheck& c) {
  c.NextCode();
  c.Expect({LineSection, LineMagicName});
  while (c.code == LineMagicName) {
    if (HasBlank(c.Value())) c.Add("Bad magic filename" + c.At());
    c.NextCode();
    c.Expect({LineMagicDescription});
    c.Value();  // only its bytes are checked
    c.NextCode();
    c.Expect({LineMagicName, LineSection});
  }
}

// One file entry, starting at the line taken as its file name; ends with the
// code of the line after the entry read (or the end noticed).
void CheckFileEntry(ListCheck& c) {
  const std::string name = c.Value();
  if (HasBlank(name)) c.Add("Bad filename \"" + name + "\"" + c.At());

  c.NextCode();
  c.Expect({LineFileLength});
  if (!IsValidFileLength(c.Value())) c.Add("Bad file length for " + name + c.At());

  c.NextCode();
  c.Expect({LineFileDate});
  if (!IsValidFileDate(c.Value())) c.Add("Bad file date for " + name + c.At());

  c.NextCode();
  c.Expect({LineDescription});
  c.Value();  // only its bytes are checked

  c.code = c.in.AtEnd() ? kEndOfList : c.in.ReadCode();
  ++c.line;
  if (c.code != LineFileName && c.code != LineSection && !c.in.AtEnd()) {
    c.BadCode();
  }
}

// Sections from the current line (taken as a section line) to the end. A line
// with an unexpected code inside a section is read as a file-name line, so the
// count of lines stays true to the file after any error.
void CheckSections(ListCheck& c) {
  for (;;) {
    c.Value();  // only its bytes are checked
    c.NextCode();
    while (c.code == LineSection) {
      c.Value();  // only its bytes are checked
      c.NextCode();
    }
    if (c.in.AtEnd()) return;
    c.Expect({LineFileName});
    do {
      CheckFileEntry(c);
    } while (c.code != LineSection && !c.in.AtEnd());
    if (c.in.AtEnd()) return;
  }
}

}  // namespace

ValidationResult PlainValidateFileList(Run& run, const std::string& listName) {
  ValidationResult result;
  ListReader in(run.disk, JoinPath(run.config.NetfilesPath, listName + ".asf"));
  ListCheck check{in, result};
  ListAkas akas(ListNameToAddress(listName));
  CheckHeader(check, run.config, akas);
  CheckMagicNames(check);
  CheckSections(check);
  result.Akas = akas.NewestFirst();
  return result;
}

}  // namespace zlx
