// The files.bbs forms that BBS packages write, each with the entries it must
// read as: names, descriptions and the line each entry starts on.
#include "zanlist/filesbbs.h"

#include <gtest/gtest.h>

#include "support/memory_disk.h"

namespace zlx {
namespace {

// The expected form of a DescribedFile. Line is the line on which the name stands, even when the
// description runs on over later lines.
struct Entry {
  std::string Name, Description;
  long Line;
  bool operator==(const Entry&) const = default;
};

void PrintTo(const Entry& e, std::ostream* os) { *os << e.Line << ":" << e.Name << "=" << e.Description; }

// Parses the bytes as a file on an in-memory disk, so control bytes and line ends reach
// ReadDescriptions exactly as the table spells them.
std::vector<Entry> Read(const std::string& bytes) {
  MemoryDisk disk;
  disk.Put("area/files.bbs", bytes);
  std::vector<Entry> entries;
  for (const DescribedFile& f : ReadDescriptions(disk, "area/files.bbs"))
    entries.push_back({f.Name, f.Description, f.Line});
  return entries;
}

// One input with the entries it must give. What is printed when the comparison fails, to tell
// which form broke.
struct Form {
  const char* What;
  std::string Bytes;
  std::vector<Entry> Expected;
};

TEST(ReadDescriptions, ReadsTheFormsBbsPackagesWrite) {
  const std::vector<Form> forms = {
      {"name and description, any case, one or more blanks",
       "PKZ204G.EXE PKZIP archiver\r\nunzip50.zip    Info-ZIP UnZip\r\n",
       {{"PKZ204G.EXE", "PKZIP archiver", 1}, {"unzip50.zip", "Info-ZIP UnZip", 2}}},
      {"tabs count as blanks", "ARJ241.EXE\tARJ\tarchiver\r\n", {{"ARJ241.EXE", "ARJ archiver", 1}}},
      {"a name alone has an empty description", "README.TXT\r\nNEWS.TXT   \r\n",
       {{"README.TXT", "", 1}, {"NEWS.TXT", "", 2}}},
      {"continuation lines with | and + markers and without, joined with one blank",
       "TELIX322.ZIP Telix 3.22\r\n"
       "             | terminal program\r\n"
       "             +  with ZMODEM  \r\n"
       "                and scripts\r\n",
       {{"TELIX322.ZIP", "Telix 3.22 terminal program with ZMODEM and scripts", 1}}},
      {"a download counter after the name", "ZOO210.ZIP [12] Zoo archiver\r\nLHA213.EXE [ 3] LHA\r\n",
       {{"ZOO210.ZIP", "Zoo archiver", 1}, {"LHA213.EXE", "LHA", 2}}},
      {"date, time and size, the description on indented lines",
       "NODELIST.Z51  12/15/2010 06:34 PM  11258 Bytes\r\n"
       "              The nodelist of zone 1\r\n"
       "              for day 351\r\n",
       {{"NODELIST.Z51", "The nodelist of zone 1 for day 351", 1}}},
      {"other date and time spellings", "A.ZIP 15.12.10 18:34:05 1,024 bytes one\r\nB.ZIP 2010-12-15 two\r\nC.ZIP 11-30-25 11:00p 212480 three\r\n",
       {{"A.ZIP", "one", 1}, {"B.ZIP", "two", 2}, {"C.ZIP", "three", 3}}},
      {"a description that begins with a number keeps it", "CAL.ZIP 1994 calendar\r\nD3.ZIP 3D engine\r\n",
       {{"CAL.ZIP", "1994 calendar", 1}, {"D3.ZIP", "3D engine", 2}}},
      {"blank, comment and separator lines are skipped, and line numbers stay true",
       "; Archivers area\r\n"
       "\r\n"
       "------------------------------\r\n"
       "=== New uploads ===\r\n"
       "\x1b[1;33mColoured heading\r\n"
       "PAK251.EXE PAK archiver\r\n",
       {{"PAK251.EXE", "PAK archiver", 6}}},
      {"a continuation line after a comment belongs to no entry",
       "OLD.ZIP old\r\n; comment\r\n   | not a description\r\n", {{"OLD.ZIP", "old", 1}}},
      {"a continuation line before any entry is skipped", "   | orphan\r\nNEW.ZIP new\r\n", {{"NEW.ZIP", "new", 2}}},
      {"bytes from 128 up are kept", "KARTE.ZIP Stra\xe1" "enkarte f\x81r Z\x81rich\r\n",
       {{"KARTE.ZIP", "Stra\xe1" "enkarte f\x81r Z\x81rich", 1}}},
      {"LF line ends", "ONE.ZIP first\n  | more\nTWO.ZIP second\n",
       {{"ONE.ZIP", "first more", 1}, {"TWO.ZIP", "second", 3}}},
      {"a Ctrl-Z ends the file", "ONE.ZIP first\r\n\x1aTWO.ZIP never read\r\n", {{"ONE.ZIP", "first", 1}}},
      {"a quoted name keeps its blank (the scanner refuses it)", "\"MY FILE.ZIP\" a long name\r\n",
       {{"MY FILE.ZIP", "a long name", 1}}},
      {"no line end on the last line", "LAST.ZIP the end", {{"LAST.ZIP", "the end", 1}}},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, so one run shows all the forms that fail.
  for (const Form& form : forms) EXPECT_EQ(Read(form.Bytes), form.Expected) << form.What;
}

}  // namespace
}  // namespace zlx
