// Stored and expected messages composed byte by byte, the real date of the
// run, and the station the black-box tests run the built program over.
#include "support/byte_builders.h"

#include <cctype>
#include <ctime>

namespace zlx::test::exam {

// Composes the raw messages, control file and station that tests give to a program, and checks or
// normalises the bytes that come back. Word and Field make the fixed-width pieces, HeaderBytes
// joins them into a header, and RequestBytes adds a date and text. RequestBytes, MaskDate and
// DatedOn share one layout, a 20-byte date field at offset 144, so a change to the fields before
// it must reach all three.
bool EveryLineEndsCrLf(const std::string& output) {
  // The size test comes first because size() - 2 would wrap on shorter output; empty output
  // therefore fails.
  if (output.size() < 2 || output.compare(output.size() - 2, 2, "\r\n") != 0) return false;
  for (std::size_t i = 0; i < output.size(); ++i) {
    if (output[i] == '\n' && (i == 0 || output[i - 1] != '\r')) return false;
    // A lone CR fails too: "a\r\r\n" is refused at its first CR.
    if (output[i] == '\r' && (i + 1 >= output.size() || output[i + 1] != '\n')) return false;
  }
  return true;
}

namespace {

DosDateTime FromTm(const std::tm& t) {
  // std::tm counts years from 1900 and months from 0, so 126 and 0 become 2026 and 1.
  return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

}  // namespace

DosDateTime Today() {
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  return FromTm(t);
}

DosDateTime DaysAgo(int n) {
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  t.tm_hour = 12;  // midday: no daylight-saving change moves it to another day
  t.tm_min = t.tm_sec = 0;
  // The day may drop to zero or below; mktime carries it into earlier months. 3 March less 5 days
  // is day -2, which becomes 26 February in a 28-day year.
  t.tm_mday -= n;
  // Lets mktime work out daylight saving for the target date instead of keeping today's flag.
  t.tm_isdst = -1;
  std::time_t then = std::mktime(&t);
  std::tm u{};
  localtime_r(&then, &u);
  return FromTm(u);
}

std::string ControlForToday() {
  DosDateTime d = Today();
  // Month first, no leading zeros: 5 March gives "3\r\n5\r\n".
  return std::to_string(d.Month) + "\r\n" + std::to_string(d.Day) + "\r\n";
}

void BuildExaminerStation(const TempDir& dir, const std::string& extraConfig) {
  StationSpec layout(extraConfig);
  layout.Origin = "Examiner Station";
  layout.BackupDirectory = false;
  layout.Control = ControlForToday();
  BuildStation(dir, layout);
}

std::string Word(uint16_t value) {
  // Zero bytes are kept, so the result is two bytes for any value: 0x1234 gives 34 12, and 0 gives
  // 00 00.
  std::string w;
  w.push_back(static_cast<char>(value & 0xFF));
  w.push_back(static_cast<char>(value >> 8));
  return w;
}

std::string Field(const std::string& text, std::size_t width) {
  std::string f = text.substr(0, width);
  // A text that fills the width gets no closing NUL.
  f.resize(width, '\0');
  return f;
}

std::string HeaderBytes(const std::string& fromField, const std::string& toField, const std::string& subject,
                        Address dest, Address orig, uint16_t attribute, char dateFill) {
  auto w = [](int v) { return Word(static_cast<uint16_t>(v)); };
  // 36 + 36 + 72 puts the date at 144 and the first word at 164; the 13 words below bring the
  // total to 190.
  std::string h = Field(fromField, 36) + Field(toField, 36) + Field(subject, 72) + std::string(20, dateFill);
  // The order is not uniform: nodes and zones go destination first, nets origin first.
  h += w(0) + w(dest.Node) + w(orig.Node) + w(0) + w(orig.Net) + w(dest.Net) + w(dest.Zone) + w(orig.Zone);
  h += w(0) + w(0) + w(0) + w(attribute) + w(0);
  return h;
}

std::string RequestBytes(const std::string& fromField, Address orig, Address dest, const std::string& subject,
                         const std::vector<std::string>& lines, const std::string& to) {
  std::string m = HeaderBytes(fromField, to, subject, dest, orig, 0, '\0');
  // Replaces 19 of the 20 date bytes; the last stays the NUL that HeaderBytes filled in.
  m.replace(144, 19, "01 Jan 26  00:00:00");
  for (const std::string& line : lines) m += line + "\r";
  m.push_back('\0');
  return m;
}

std::string MaskDate(std::string bytes) {
  // Input too short to hold the whole date field comes back unchanged.
  if (bytes.size() >= 164) bytes.replace(144, 20, std::string(20, 'D'));
  return bytes;
}

bool DatedToday(const std::string& bytes) { return DatedOn(bytes, Today()); }

bool DatedOn(const std::string& bytes, const DosDateTime& d) {
  if (bytes.size() < 164) return false;
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char day[16];
  // Month must be 1 to 12, as it indexes the table. 22 December 2026 gives "22 Dec 26  ", the 11
  // characters compared below.
  std::snprintf(day, sizeof day, "%02d %s %02d  ", d.Day, kMonths[d.Month - 1], d.Year % 100);
  std::string field = bytes.substr(144, 20);
  if (field.compare(0, 11, day) != 0) return false;
  const std::string time = field.substr(11, 8);
  // Only the shape of the time is checked, not its ranges.
  for (int i : {0, 1, 3, 4, 6, 7})
    if (!std::isdigit(static_cast<unsigned char>(time[static_cast<std::size_t>(i)]))) return false;
  return time[2] == ':' && time[5] == ':' && field[19] == '\0';
}

std::string CrLf(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

std::string Closing(const std::string& origin, const std::string& originLine) {
  // The NUL is added as a separate string because one inside the literal would end the text there.
  return "--- Zanderlox V1.10  \r\n * Origin: " + originLine + " (" + origin + ")" + std::string(1, '\0') + "\r\n";
}

std::vector<std::string> LogTexts(const std::string& log) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::vector<std::string> texts;
  for (const std::string& line : BodyLines(log)) {
    bool ok = line.size() >= 20;
    if (ok) {
      const std::string s = line.substr(0, 20);
      const std::string pattern = "99 Mmm 99 99:99:99  ";
      for (std::size_t i = 0; i < 20 && ok; ++i) {
        char p = pattern[i];
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (p == '9') ok = std::isdigit(c);
        else if (p == 'M' || p == 'm') ok = std::isalpha(c);
        else ok = s[i] == p;
      }
      // The pattern accepts any three letters, so the name is also looked up, with case: "DEC"
      // fails.
      bool month = false;
      for (const char* m : kMonths) month = month || s.compare(3, 3, m) == 0;
      ok = ok && month;
    }
    // Each line gives one entry, good or bad, so positions in the result match those in the log.
    texts.push_back(ok ? line.substr(20) : "BAD STAMP: " + line);
  }
  return texts;
}

}  // namespace zlx::test::exam
