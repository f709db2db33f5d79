// The block check against the line-by-line check: the same messages, verdict
// and AKAs on a table of tricky lists and on random lists, with blocks small
// enough that lines, entries and long values cross them.
#include "filelists/block_validate.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <random>
#include <set>
#include <sstream>

#include "core/posix_disk.h"
#include "reference/plain_validate.h"
#include "reference/probes.h"
#include "support/faulty_disk.h"
#include "support/fixed_clock.h"
#include "support/memory_disk.h"
#include "support/temp_dir.h"
#include "support/vector_levels.h"

namespace zlx::test {
namespace {

// The map of the list's line ends is made with the widest vectors the
// processor has; every level it has is run.
class BlockValidateAt : public AtEachVectorLevel {};

std::string L(int code, const std::string& value) { return std::string(1, static_cast<char>(code)) + value + "\r\n"; }

std::string Head() {
  return L(1, "A") + L(2, "ZanList") + L(3, "1:396/17") + L(13, "2:250/9") + L(4, "Test_BBS") + L(5, "555-123-4567");
}

std::string File(const std::string& name, const std::string& length = "1234", const std::string& date = "930201",
                 const std::string& description = "An archiver") {
  return L(7, name) + L(8, length) + L(9, date) + L(10, description);
}

enum class Check { Plain, Blocks, Pieces };

// The smallest block the check takes, so that a block holds two cut lines.
constexpr std::size_t kSmallBlock = 516;
// Pieces so small that a list of a few entries is checked in four.
constexpr ValidateSizes SmallPieces(std::size_t blockBytes) { return ValidateSizes{blockBytes, 48, 4}; }

ValidationResult RunCheck(Check check, const std::string& list, std::size_t blockBytes, bool forcePhone = true) {
  MemoryDisk disk;
  FixedClock clock(DosDateTime{2026, 12, 22, 12, 0, 0});
  std::ostringstream console;
  Run run(disk, clock, console);
  run.config.NetfilesPath = "netfiles";
  run.config.ForcePhone = forcePhone;
  disk.MakeDirectory("netfiles");
  disk.Put("netfiles/0118C011.asf", list);
  if (check == Check::Plain) return PlainValidateFileList(run, "0118C011");
  // One validator for two lists: the block kept from the first must not
  // leak into the second.
  BlockValidator validator(check == Check::Pieces ? SmallPieces(blockBytes) : ValidateSizes{blockBytes});
  disk.Put("netfiles/0118C012.asf", Head() + L(6, "S") + File(std::string(300, 'x')) + std::string(900, 'y'));
  validator.Validate(run, "0118C012");
  return validator.Validate(run, "0118C011");
}

// The block check, whole and in pieces, agrees with the plain one; returns
// the plain result.
ValidationResult ExpectSame(const std::string& list, std::size_t blockBytes, const std::string& label,
                            bool forcePhone = true) {
  ValidationResult plain = RunCheck(Check::Plain, list, blockBytes, forcePhone);
  for (Check check : {Check::Blocks, Check::Pieces}) {
    const std::string how = label + (check == Check::Pieces ? ", in pieces" : "");
    ValidationResult blocks = RunCheck(check, list, blockBytes, forcePhone);
    EXPECT_EQ(blocks.Messages, plain.Messages) << how;
    EXPECT_EQ(blocks.Unusable, plain.Unusable) << how;
    EXPECT_EQ(blocks.Akas.size(), plain.Akas.size()) << how;
    for (std::size_t i = 0; i < std::min(blocks.Akas.size(), plain.Akas.size()); ++i)
      EXPECT_EQ(AddressText(blocks.Akas[i]), AddressText(plain.Akas[i])) << how << " AKA " << i;
  }
  return plain;
}

// The kind of a message: its text before the value or line it names.
std::string Kind(const std::string& message) {
  const std::string aka = "Bad AKA address ";
  if (message.compare(0, aka.size(), aka) == 0) return "Bad AKA address";
  std::size_t at = message.size();
  for (const char* cut : {" in line", " for ", " \""}) at = std::min(at, message.find(cut));
  return message.substr(0, at);
}

TEST_P(BlockValidateAt, TrickyListsGiveThePlainResults) {
  const std::string section = L(6, "Utilities");
  const std::string v255(255, 'v'), v256(256, 'v'), v300(300, 'v');
  std::string manyWarnings = Head() + section;
  for (int i = 0; i < 1100; ++i) manyWarnings += File("F" + std::to_string(i), "1", "x");
  std::string longRegular = Head() + section;
  for (int i = 0; i < 3000; ++i) longRegular += File("F" + std::to_string(i) + ".ZIP");
  std::string high;
  for (int c = 128; c < 256; ++c) high += static_cast<char>(c);
  struct Case {
    const char* label;
    std::string list;
    bool forcePhone = true;
  } cases[] = {
      {"well formed", Head() + section + File("PKZ204G.EXE") + File("ARJ.EXE") + L(6, "Other") + File("A.ZIP")},
      {"empty list", ""},
      {"only Ctrl-Z", "\x1a"},
      {"lower-case os", L(1, "a") + Head().substr(4) + section + File("A.ZIP")},
      {"os of two letters", L(1, "AB") + Head().substr(4) + section},
      {"third line code 4", L(1, "A") + L(2, "h") + L(4, "1:396/17") + L(4, "n") + L(5, "555-123-4567") + section},
      {"fourth line unexpected", L(1, "A") + L(2, "h") + L(3, "1:396/17") + L(9, "x") + L(5, "555-123-4567") + section},
      {"bad system address", L(1, "A") + L(2, "h") + L(3, "1:396") + L(4, "n") + L(5, "555-123-4567") + section},
      {"bad and good AKAs", L(1, "A") + L(2, "h") + L(3, "1:396/17") + L(13, "2:250?x") + L(13, "2:250/5") +
                                L(13, "3:1/1.4") + L(4, "n") + L(5, "555-123-4567") + section},
      {"AKAs beyond the bound, the list's own and repeats", [] {
         std::string akas = L(13, "1:396/17") + L(13, "2:250/5") + L(13, "2:250/5") + L(13, "2:250/5x");
         for (int i = 0; i < 300; ++i) akas += L(13, "3:3/" + std::to_string(i));
         return L(1, "A") + L(2, "h") + L(3, "1:396/17") + akas + L(4, "n") + L(5, "555-123-4567") + L(6, "s");
       }()},
      {"bad telephone", L(1, "A") + L(2, "h") + L(3, "1:396/17") + L(4, "n") + L(5, "555 123 4567") + section},
      {"free telephone", L(1, "A") + L(2, "h") + L(3, "1:396/17") + L(4, "n") + L(5, "-") + section, false},
      {"free telephone with blank", L(1, "A") + L(2, "h") + L(3, "1:396/17") + L(4, "n") + L(5, "55 1") + section,
       false},
      {"magic names", Head() + L(11, "FILES") + L(12, "All") + L(11, "BAD NAME") + L(12, "x") + section},
      {"magic name without description", Head() + L(11, "FILES") + L(11, "MORE") + section},
      {"ends after telephone", Head()},
      {"ends after magic", Head() + L(11, "FILES") + L(12, "All")},
      {"ends after section", Head() + section},
      {"empty sections", Head() + section + section + L(6, "") + File("A.ZIP") + section},
      {"blank in file name", Head() + section + File("MY FILE.ZIP")},
      {"lengths", Head() + section + File("A", "0") + File("B", "00") + File("C", "") + File("D", "12K") +
                      File("E", "65536") + File("F", "0012") + File("G", " 12") + File("H", "-5") +
                      File("I", "$1F") + File("J", "1234567890123456") + File("K", "32767")},
      {"dates", Head() + section + File("A", "1", "991231") + File("B", "1", "700101") + File("C", "1", "001301") +
                    File("D", "1", "930100") + File("E", "1", "9301011") + File("F", "1", "93011") +
                    File("G", "1", "93 1 1") + File("H", "1", "12+1+1") + File("I", "1", "")},
      {"entry codes out of place", Head() + section + L(7, "A") + L(9, "930201") + L(8, "1") + L(10, "d") +
                                       L(11, "X") + L(7, "B") + L(8, "1") + L(9, "930201") + L(10, "d")},
      {"entry short of lines", Head() + section + L(7, "A") + L(8, "1") + section + File("B")},
      {"extra empty line", Head() + section + File("A") + "\r\n"},
      {"codes 10 and 13 as line starts", Head() + section + File("A") + L(10, "x") + L(13, "y") + File("B")},
      {"CR without LF", Head() + section + "\x07" "A\r\x08" "1\r\x09" "930201\r\x0a" "d\r" + File("B")},
      {"CR without LF before code 10", Head() + section + File("A", "1", "930201", "d").substr(0, 20) + "\r\x0a" "x\r\n"},
      {"Ctrl-Z inside an entry", Head() + section + File("A") + L(7, "B") + "\x1a" + File("C")},
      {"Ctrl-Z inside a value", Head() + section + L(7, "AB\x1a" "CD") + L(8, "1")},
      {"Ctrl-Z after the list", Head() + section + File("A") + "\x1a" + "garbage\r\n"},
      {"ends inside a value", Head() + section + L(7, "A") + L(8, "1") + "\x09" "9302"},
      {"ends after a CR", Head() + section + File("A").substr(0, File("A").size() - 1)},
      {"ends after a code", Head() + section + File("A") + "\x07"},
      {"values at the cut", Head() + section + File(v255, "1", "930201", v255) + File(v256, "1", "930201", v256) +
                                File(v300 + " x", "1", "930201", v300) + File("A")},
      {"blank past the cut", Head() + section + File(v255 + " tail") + File(v255 + " ")},
      {"blank at the last byte kept", Head() + section + File(std::string(254, 'x') + " " + v300) +
                                          File(std::string(254, 'x') + " ")},
      {"length past the cut", Head() + section + File("A", std::string(300, '1')) + File("B", v256)},
      {"date past the cut", Head() + section + File("A", "1", "930201" + v300)},
      {"AKA past the cut", L(1, "A") + L(2, "h") + L(3, "1:396/17") + L(13, "2:250/" + std::string(300, '5')) +
                               L(4, "n") + L(5, "555-123-4567") + section},
      {"a 100 kB line", Head() + section + File("A", "1", "930201", std::string(100000, 'd')) + File("B X")},
      {"a 100 kB header line", L(1, "A") + L(2, std::string(100000, 'h')) + L(3, "1:396/17") + L(4, "n") +
                                   L(5, "555-123-4567") + section + File("A")},
      {"bytes from 128 up", Head() + L(6, high) + File(high.substr(0, 40), "1", "930201", high) +
                                File("A" + high.substr(100, 10) + " B")},
      {"stray bytes", Head() + section + File("A") + "\x03\x05" + File("B") + "\x00" + File("C")},
      {"control bytes in regular entries",
       Head() + section + File("A") + File("B\x01", "1", "930201", "d") + File("C") +
           File("D", "1", "930201", "tab\tonly") + File("E", "1", "930201", "kludge \x01INTL 9:9/9") + File("F") +
           L(6, "S\x1b") + File("G") + L(6, "T\tU") + File("H", "1", "930201", std::string(40, 'x') + "\x07") +
           File("I", "1", "930201", std::string(255, 'y') + "\x01") + File("J")},
      {"sections between regular entries", Head() + section + File("A") + L(6, "B") + File("B") + L(6, "") +
                                                File("C") + L(6, v255) + File("D") + L(6, v256) + File("E") +
                                                L(6, "F") + L(6, "G") + File("G") + L(6, "H") + L(9, "x") +
                                                File("H") + L(6, "I") + L(7, "I J") + L(8, "1") + L(9, "930201") +
                                                L(10, "d") + L(6, "J")},
      {"a section line ending the list", Head() + section + File("A") + L(6, "B").substr(0, 3)},
      {"a section line without LF", Head() + section + File("A") + "\x06S\r\x07" + File("B")},
      {"1000-message cap", manyWarnings},
      {"a warning after many regular entries", longRegular + File("LAST", "1", "x")},
      {"cap with a late error", manyWarnings + L(5, "late")},
  };
  std::set<std::string> kinds;
  bool sawUnusable = false, sawUsableWarned = false;
  for (const Case& c : cases) {
    for (std::size_t block : {kSmallBlock, std::size_t{700}, std::size_t{1} << 18}) {
      ValidationResult plain = ExpectSame(c.list, block, std::string(c.label) + " block " + std::to_string(block),
                                          c.forcePhone);
      for (const std::string& m : plain.Messages) kinds.insert(Kind(m));
      sawUnusable |= plain.Unusable;
      sawUsableWarned |= !plain.Unusable && !plain.Messages.empty();
    }
  }
  // The table reaches every message the check can give, and both verdicts.
  EXPECT_EQ(kinds, (std::set<std::string>{"AKAs beyond 256 refused, from the one", "Bad AKA address",
                                          "Bad character (control code)", "Bad control code", "Bad file date",
                                          "Bad file length",
                                          "Bad filename", "Bad magic filename", "Bad operating system code",
                                          "Bad system address", "Bad telephone number"}));
  EXPECT_TRUE(sawUnusable);
  EXPECT_TRUE(sawUsableWarned);
}

// A run of regular entries is checked a whole entry at a time: the line ends,
// the codes, the length's digits and the date's digits and range. An entry
// with any one of these bytes changed, for lengths of one and two digits,
// the longest the step takes and one more, drawn between regular entries
// (the step is under way) and as the first after a section.
TEST_P(BlockValidateAt, EveryFixedByteOfARegularEntryIsChecked) {
  const std::string before = Head() + L(6, "S") + File("FIRST.ZIP") + File("SECOND.ZIP");
  const std::string after = File("NEXT.ZIP") + L(6, "T") + File("LAST.ZIP");
  const char substitutes[] = {' ', '0', '9', '/', ':', 'a', '\r', '\n', 6, 7, 8, 9, 10, 26, '\x80', '\xb9'};
  int warned = 0, unusable = 0;
  for (std::size_t digits : {1, 2, 7, 15, 16}) {
    const std::string entry = File("PKZ204G.EXE", "7" + std::string(digits - 1, '3'), "930215", "Archiver");
    // From the CR after the name to the code of the description.
    const std::size_t from = entry.find('\r'), to = entry.find('\x0a', entry.find('\x09')) + 1;
    for (std::size_t at = from; at <= to; ++at) {
      for (char c : substitutes) {
        if (entry[at] == c) continue;
        std::string changed = entry;
        changed[at] = c;
        const std::string label = std::to_string(digits) + " digits, byte " + std::to_string(at) + " = " +
                                  std::to_string(static_cast<unsigned char>(c));
        ValidationResult plain = ExpectSame(before + changed + after, 1 << 18, label + " in a run");
        ExpectSame(Head() + L(6, "S") + changed + after, 1 << 18, label + " after a section");
        warned += !plain.Unusable && !plain.Messages.empty();
        unusable += plain.Unusable;
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
  EXPECT_GT(warned, 300);
  EXPECT_GT(unusable, 300);
}

// Every month and a spread of days, each with a leading digit that reads
// as the pair does; and lengths with a non-digit or a leading zero.
TEST_P(BlockValidateAt, DatesAndLengthsAtTheirBoundsGiveThePlainResults) {
  std::string dates = Head() + L(6, "S");
  for (int month = 0; month <= 19; ++month)
    for (const char* day : {"00", "01", "09", "10", "19", "20", "29", "30", "31", "32", "39", "40", "99", "0/", "3:"})
      dates += File("A.ZIP", "1", "93" + std::string(1, static_cast<char>('0' + month / 10)) +
                                      static_cast<char>('0' + month % 10) + day);
  for (const char* month : {"/1", ":1", "1/", "1:", "0/", "2/"}) dates += File("B.ZIP", "1", std::string("93") + month + "15");
  std::string lengths = Head() + L(6, "S");
  for (const char* length : {"0", "00", "01", "10", "1a4", "12 4", "1234/", ":123", "123456789012345", "1234567890123456",
                             "000000000000000", "100000000000000", "65536", "9\x80"})
    lengths += File("C.ZIP", length);
  for (std::size_t block : {kSmallBlock, std::size_t{1} << 18}) {
    ValidationResult plain = ExpectSame(dates, block, "dates block " + std::to_string(block));
    EXPECT_FALSE(plain.Messages.empty());
    plain = ExpectSame(lengths, block, "lengths block " + std::to_string(block));
    EXPECT_FALSE(plain.Messages.empty());
  }
}

// A list whose tricky bytes (a CR without LF, a section, a cut value, an
// entry that draws a warning) are moved across the block's edge one byte at
// a time: wherever the block cuts an entry or a line, the check agrees.
TEST_P(BlockValidateAt, EveryPlaceOfTheBlockEdgeGivesThePlainResults) {
  const std::string tricky = File("A") + "\x07" "B\r\x08" "1\r\x09" "930201\r\x0a" "d\r" + L(6, "S") + File("C") +
                             File("D", "1", "9302") + File(std::string(300, 'n')) + File("E");
  for (std::size_t shift = 0; shift < 2 * kSmallBlock; ++shift) {
    const std::string list = L(1, "A") + L(2, std::string(shift, 'h')) + Head().substr(4) + L(6, "S") + tricky;
    ExpectSame(list, kSmallBlock, "shift " + std::to_string(shift));
    if (::testing::Test::HasFailure()) break;
  }
}

// A regular list whose last entry is grown so that the file is n bytes.
std::string ListOfSize(std::size_t n) {
  std::string list = Head() + L(6, "S");
  while (list.size() + 2 * File("F", "1", "930201", "").size() < n) list += File("F.ZIP");
  const std::string last = File("LAST.ZIP", "1", "930201", "");
  if (list.size() + last.size() < n)
    list += File("LAST.ZIP", "1", "930201", std::string(n - list.size() - last.size(), 'd'));
  list.resize(n, 'd');
  return list;
}

// Lists of about one block: the last block lies in the view or is copied
// beside it, and the vector steps never look past the list's end.
TEST_P(BlockValidateAt, ListsOfAboutOneBlockGiveThePlainResults) {
  for (std::size_t block : {kSmallBlock, std::size_t{4096}})
    for (std::size_t n : {block - 1, block, block + 1, block + 63, block + 64, block + 65, 2 * block})
      ExpectSame(ListOfSize(n), block, "block " + std::to_string(block) + " size " + std::to_string(n));
}

// A long regular list is checked in as many pieces as asked for, each pass
// ending where the next piece begins; a list too short for two pieces, or one
// whose only file name line after the first share lies in its last entry,
// is checked whole or in fewer.
TEST_P(BlockValidateAt, ALongListIsCheckedInPiecesThatMeet) {
  MemoryDisk disk;
  FixedClock clock(DosDateTime{2026, 12, 22, 12, 0, 0});
  std::ostringstream console;
  zlx::Run run(disk, clock, console);
  run.config.NetfilesPath = "netfiles";
  run.config.ForcePhone = true;
  disk.MakeDirectory("netfiles");
  const struct {
    const char* what;
    std::string list;
    ValidateSizes sizes;
    std::size_t pieces;
  } kCases[] = {
      {"four pieces of a long list", ListOfSize(20000), ValidateSizes{kSmallBlock, 4096, 4}, 4},
      {"as many as the pieces' size allows", ListOfSize(20000), ValidateSizes{kSmallBlock, 8192, 4}, 2},
      {"a list shorter than two pieces", ListOfSize(20000), ValidateSizes{kSmallBlock, 16384, 4}, 1},
      {"one long description at the end",
       Head() + L(6, "S") + File("A") + File("B", "1", "930201", std::string(9000, 'd')),
       ValidateSizes{kSmallBlock, 2048, 4}, 1},
  };
  for (const auto& c : kCases) {
    disk.Put("netfiles/0118C011.asf", c.list);
    BlockValidator validator(c.sizes);
    const ValidationResult pieces = validator.Validate(run, "0118C011");
    EXPECT_EQ(BlockValidatorProbe::PiecesUsed(validator), c.pieces) << c.what;
    const ValidationResult plain = PlainValidateFileList(run, "0118C011");
    EXPECT_EQ(pieces.Messages, plain.Messages) << c.what;
    EXPECT_EQ(pieces.Unusable, plain.Unusable) << c.what;
  }
}

// On the real disk the list is mapped: lists of a whole number of pages (no
// byte to spare past the end) and an empty one.
TEST_P(BlockValidateAt, MappedListsGiveThePlainResults) {
  TempDir dir;
  RealDisk disk(dir.Path());
  FixedClock clock(DosDateTime{2026, 12, 22, 12, 0, 0});
  std::ostringstream console;
  zlx::Run run(disk, clock, console);
  run.config.NetfilesPath = "netfiles";
  for (std::size_t n : {std::size_t{0}, std::size_t{4096}, std::size_t{3 * 4096}, std::size_t{3 * 4096 + 1}}) {
    dir.Write("netfiles/0118C011.asf", ListOfSize(n));
    const std::string label = "size " + std::to_string(n);
    ValidationResult plain = PlainValidateFileList(run, "0118C011");
    for (std::size_t block : {kSmallBlock, std::size_t{1} << 18}) {
      ValidationResult mapped = BlockValidator(ValidateSizes{block}).Validate(run, "0118C011");
      EXPECT_EQ(mapped.Messages, plain.Messages) << label;
      EXPECT_EQ(mapped.Unusable, plain.Unusable) << label;
    }
  }
}

// A real disk on which another program cuts the list short just after the
// check has mapped it.
class CuttingDisk : public FaultyDisk {
 public:
  explicit CuttingDisk(RealDisk& real) : FaultyDisk(real), real_(real) {}
  std::unique_ptr<FileView> ViewFile(const std::string& path) override {
    std::unique_ptr<FileView> view = real_.ViewFile(path);
    EXPECT_EQ(::truncate(real_.HostPath(path).c_str(), static_cast<off_t>(CutTo)), 0);
    return view;
  }
  std::size_t CutTo = 100;

 private:
  RealDisk& real_;
};

// The check of a list that cannot all be read ends as a failed read does,
// whichever pass meets the missing bytes.
TEST(BlockValidate, AListCutShortWhileMappedIsAReadFault) {
  TempDir dir;
  RealDisk real(dir.Path());
  CuttingDisk disk(real);
  FixedClock clock(DosDateTime{2026, 12, 22, 12, 0, 0});
  std::ostringstream console;
  zlx::Run run(disk, clock, console);
  run.config.NetfilesPath = "netfiles";
  // Whole; and in pieces, cut after the first piece's start, so that only
  // the second piece's pass, on a thread of its own, meets missing pages.
  const struct {
    ValidateSizes Sizes;
    std::size_t CutTo;
  } kCases[] = {{ValidateSizes{}, 100}, {ValidateSizes{kSmallBlock, 4096, 4}, 2 * 4096}};
  for (const auto& c : kCases) {
    dir.Write("netfiles/0118C011.asf", ListOfSize(5 * 4096));
    disk.CutTo = c.CutTo;
    BlockValidator validator(c.Sizes);
    EXPECT_EQ(CodeOf([&] { validator.Validate(run, "0118C011"); }), Code(DosCode::ReadFault)) << c.CutTo;
  }
}

// Random lists: mostly regular, with the faults a list may carry and values
// of every length and byte.
class RandomLists {
 public:
  explicit RandomLists(unsigned seed) : random_(seed) {}

  std::string List() {
    std::string s;
    if (Chance(95)) s += L(1, Chance(90) ? "A" : Value());
    if (Chance(95)) s += L(2, Value());
    if (Chance(95)) s += L(3, Chance(90) ? "1:" + Number(500) + "/" + Number(500) : Value());
    for (int a = Below(3); a > 0; --a) s += L(13, Chance(80) ? "2:" + Number(500) + "/1" : Value());
    if (Chance(95)) s += L(4, Value());
    if (Chance(95)) s += L(5, Chance(90) ? "555-123-4567" : Value());
    for (int m = Below(4); m > 0; --m) s += L(11, Value()) + (Chance(80) ? L(12, Value()) : "");
    for (int sections = Below(4); sections >= 0; --sections) {
      s += L(6, Value());
      for (int f = Below(20); f > 0; --f) {
        s += L(7, Chance(90) ? Name() : Value()) + L(8, Chance(90) ? Length() : Value()) +
             L(9, Chance(90) ? Date() : Value()) + L(10, Value());
        if (Chance(6)) s += Fault();
      }
    }
    return s;
  }

 private:
  bool Chance(int percent) { return Below(100) < percent; }
  int Below(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }
  std::string Number(int below) { return std::to_string(Below(below)); }

  std::string Name() {
    std::string n;
    for (int i = 1 + Below(Chance(90) ? 12 : 40); i > 0; --i) n += static_cast<char>('A' + Below(26));
    return n;
  }

  // Mostly short lengths, now and then one of up to 18 digits.
  std::string Length() {
    if (!Chance(10)) return Number(100000);
    std::string n = std::to_string(1 + Below(9));
    for (int i = Below(18); i > 0; --i) n += static_cast<char>('0' + Below(10));
    return n;
  }

  // Mostly plain dates, now and then a month or day out of range.
  std::string Date() {
    auto two = [](int v) { return std::string(1, static_cast<char>('0' + v / 10)) + static_cast<char>('0' + v % 10); };
    return two(Below(100)) + two(Below(Chance(95) ? 12 : 100) + (Chance(95) ? 1 : 0)) +
           two(Below(Chance(95) ? 31 : 100) + (Chance(95) ? 1 : 0));
  }

  char Byte() {
    static const char kCommon[] = "ZIPzip ARJ0123456789-:/.";
    int pick = Below(100);
    if (pick < 75) return kCommon[Below(sizeof kCommon - 1)];
    if (pick < 90) return static_cast<char>(128 + Below(128));
    return static_cast<char>(Below(128));
  }

  std::string Value() {
    std::string v;
    int size = Chance(5) ? 250 + Below(12) : Chance(2) ? 1500 + Below(1000) : Below(20);
    for (int i = 0; i < size; ++i) {
      char c = Byte();
      if (c != '\r' && c != 26) v += c;
    }
    return v;
  }

  std::string Fault() {
    switch (Below(6)) {
      case 0: return std::string(1, static_cast<char>(Below(14)));  // a stray code byte
      case 1: return L(7, Value());                                  // an entry short of lines
      case 2: return Value() + "\r";                                 // a line without code or LF
      case 3: return std::string(1, '\x1a');                         // the list ends early
      case 4: return "\r";                                           // a CR alone
      default: return L(static_cast<int>(Below(14)), Value());       // a line out of place
    }
  }

  std::mt19937 random_;
};

TEST_P(BlockValidateAt, RandomListsGiveThePlainResults) {
  int unusable = 0, warnedOnly = 0;
  for (unsigned seed = 1; seed <= 400; ++seed) {
    RandomLists random(seed);
    std::string list = random.List();
    if (seed % 4 == 0) list.resize(list.size() * (seed % 7) / 7);  // ends anywhere
    const std::size_t block = kSmallBlock + seed % 5 * 97;
    ValidationResult plain = ExpectSame(list, block, "seed " + std::to_string(seed));
    unusable += plain.Unusable;
    warnedOnly += !plain.Unusable && !plain.Messages.empty();
    if (::testing::Test::HasFailure()) break;
  }
  // Both verdicts come up often enough for the comparison to mean something.
  EXPECT_GT(unusable, 50);
  EXPECT_GT(warnedOnly, 20);
}

ZLX_AT_EACH_VECTOR_LEVEL(BlockValidateAt);

}  // namespace
}  // namespace zlx::test
