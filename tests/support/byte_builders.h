// For the black-box tests of the built program: stored messages and expected
// messages composed byte by byte, the real date of the run for everything that
// depends on the clock, and the station they run over.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/program_runner.h"
#include "support/station.h"

namespace zlx::test::exam {

// True when every line of the output ends with CR LF and no LF stands alone.
bool EveryLineEndsCrLf(const std::string& output);

// The local date now (year in full).
DosDateTime Today();
// A date n days before today.
DosDateTime DaysAgo(int n);

// A station: directories netmail, netfiles, filelists, outbound; the help and
// information texts; an empty registry; the route file "NORM ALL"; a control
// file for today (so no month change and no periodic work); and zandrlox.cfg
// holding the required settings and then `extraConfig` (lines ended CR LF).
void BuildExaminerStation(const TempDir& dir, const std::string& extraConfig = "");
// The control file for today's month and day.
std::string ControlForToday();

// A 16-bit word low byte first.
std::string Word(uint16_t value);
// A text NUL-padded (or cut) to a width.
std::string Field(const std::string& text, std::size_t width);

struct Address {
  int Zone = 0, Net = 0, Node = 0;
};

// The 190 header bytes of a stored message: points 0, date field all
// `dateFill` bytes. fromField and toField are given as raw 36-byte fields.
std::string HeaderBytes(const std::string& fromField, const std::string& toField, const std::string& subject,
                        Address dest, Address orig, uint16_t attribute, char dateFill = 'D');

// A request message: header and the text lines each ended by CR, then a NUL.
std::string RequestBytes(const std::string& fromField, Address orig, Address dest, const std::string& subject,
                         const std::vector<std::string>& lines, const std::string& to = "Zanderlox");

// The bytes of a file with its 20-byte date field (offset 144) replaced by
// 'D' bytes, so that a written message can be compared whole.
std::string MaskDate(std::string bytes);
// True when the date field of a message holds "dd Mon yy  hh:mm:ss" of today
// followed by a NUL.
bool DatedToday(const std::string& bytes);
// The same for another day, as a run under a fixed clock dates its messages.
bool DatedOn(const std::string& bytes, const DosDateTime& day);

// Text lines joined, each ended by CR LF.
std::string CrLf(const std::vector<std::string>& lines);

// The two closing lines every written message ends with.
std::string Closing(const std::string& origin, const std::string& originLine = "Examiner Station");

// The lines of the log, the 20-character time stamp of each checked and
// taken off; a line with a malformed stamp is kept whole behind "BAD STAMP: ".
std::vector<std::string> LogTexts(const std::string& log);

}  // namespace zlx::test::exam
