// Whole runs of the cataloguer: the list it writes, byte for byte and through
// the server's own validator, the settings it refuses, delivery through the
// outbound directory, and a failed file operation part-way.
#include "zanlist/zanlist.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "filelists/validate.h"
#include "support/fixed_clock.h"
#include "support/station.h"

namespace zlx {
namespace {

using test::EncodeList;
using test::ListLine;
using test::TempDir;
namespace fs = std::filesystem;

// What one run leaves for the tests to check: the exit code and the console text split into lines.
// The tests expect 0 for success, 1 for refused settings, 2 when a busy flag kept the list from
// being attached, and the DOS error code when a file operation failed.
struct Outcome {
  int Code;
  std::vector<std::string> Console;
};

// Cuts at each CR LF and keeps a last piece that has no line end. A closing CR LF adds no empty
// line: for "a\r\nb\r\n" start goes 0, 3, 6, and 6 is the size, so the result is "a" and "b".
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// The clock only ages busy flags of the outbound.
constexpr DosDateTime kNow{2026, 6, 1, 12, 30, 0};

// Runs the whole program in-process on the temporary directory. A test that wants failing
// operations passes its own disk; the host paths still come from the real one, so the path written
// to a flow file is the full path below the temporary directory.
Outcome Zanlist(const TempDir& dir, const std::vector<std::string>& args, Disk* disk = nullptr,
                DosDateTime now = kNow) {
  RealDisk real(dir.Path());
  FixedClock clock(now);
  std::ostringstream console;
  int code = ZanlistMain(args, disk ? *disk : real, clock, console, [&](const std::string& p) { return real.HostPath(p); });
  return {code, SplitLines(console.str())};
}

// The date goes on last, since the write before it would reset the file's time to the present.
void PutFile(const TempDir& dir, const std::string& name, std::size_t length, const DosDateTime& date) {
  dir.Write(name, std::string(length, 'x'));
  dir.SetDate(name, date);
}

// The messages the server's validator has for a list, with default settings.
ValidationResult Validate(const TempDir& dir, const std::string& outDir, const std::string& listName) {
  // Points a server run at the same temporary directory, with outDir as its netfiles directory.
  // listName is the eight-character name without its extension.
  test::TestRun t(dir.Path());
  t.run.config.NetfilesPath = outDir;
  return ValidateFileList(t.run, listName);
}

// With no arguments the settings come from zanlist.cfg in the current directory. The list is named
// after the main address: for 1:234/5 that is 01 for the zone, 0EA for net 234 in hexadecimal, and
// 005 for the node.
TEST(Zanlist, WritesTheListFormatLineForLine) {
  TempDir dir;
  dir.MakeDir("out");
  dir.MakeDir("empty");
  PutFile(dir, "arc/PKZ204G.EXE", 2025, {1993, 2, 1, 12, 0, 0});
  PutFile(dir, "arc/notes.txt", 12, {2026, 12, 1, 9, 30, 0});
  dir.Write("arc/files.bbs", "pkz204g.exe  PKZIP 2.04g\r\n   | self-extracting\r\n");
  dir.Write("zanlist.cfg",
            "; Lakeside's list\r\n"
            "address 1:234/5\r\n"
            "AKA 2:270/5\r\n"
            "AKA 1:234/5.1\r\n"
            "NAME Lakeside  Data Exchange\r\n"
            "PHONE 612-555-0105\r\n"
            "OS A\r\n"
            "MAGIC FILES Every file, zipped\r\n"
            "AREA Archivers arc\r\n"
            "AREA Empty_Section empty\r\n"
            "OUTPUT out\r\n");
  Outcome run = Zanlist(dir, {});
  EXPECT_EQ(run.Code, 0);
  EXPECT_EQ(run.Console, (std::vector<std::string>{"Wrote out/010EA005.asf: 2 sections, 2 files."}));
  // The records stand in the order the list needs, not by number: 13 follows 3, and 11 and 12 come
  // before the first 6. The double blank in the name is closed up to one in record 2 and written
  // as an underscore in record 4. The continued description is joined with one blank, an
  // undescribed file still gets an empty record 10, and an empty area gives just its record 6.
  EXPECT_EQ(dir.Read("out/010EA005.asf"),
            EncodeList({{1, "A"},
                        {2, "ZanList 1.10 file list of Lakeside Data Exchange"},
                        {3, "1:234/5"},
                        {13, "2:270/5"},
                        {13, "1:234/5.1"},
                        {4, "Lakeside_Data_Exchange"},
                        {5, "612-555-0105"},
                        {11, "FILES"},
                        {12, "Every file, zipped"},
                        {6, "Archivers"},
                        {7, "PKZ204G.EXE"},
                        {8, "2025"},
                        {9, "930201"},
                        {10, "PKZIP 2.04g self-extracting"},
                        {7, "notes.txt"},
                        {8, "12"},
                        {9, "261201"},
                        {10, ""},
                        {6, "Empty_Section"}}));
  EXPECT_EQ(dir.List("out"), (std::vector<std::string>{"010EA005.asf"}));  // nothing left aside
}

// The area and the output directory are the same here, so the last check also shows that the
// finished list is the only file the run added to it.
TEST(Zanlist, ValuesAreCutAt255BytesAndControlBytesWrittenAsBlanks) {
  TempDir dir;
  PutFile(dir, "pub/LONG.ZIP", 1, {2026, 1, 1, 0, 0, 0});
  dir.Write("pub/files.bbs", "LONG.ZIP \x1b[1m" + std::string(300, 'd') + "\r\n");
  const std::string name(260, 'n');
  ASSERT_EQ(Zanlist(dir, {"--address", "1:234/5", "--name", name, "--header", "a\rb", "--area", "Files=pub", "-o", "pub"}).Code,
            0);
  // The limit counts the bytes after control bytes have become blanks: one blank for the escape
  // byte, three for "[1m" and 251 letters make 255. The name of 260 letters loses its last five,
  // and the CR in the header turns into a blank.
  EXPECT_EQ(dir.Read("pub/010EA005.asf"),
            EncodeList({{1, "L"}, {2, "a b"}, {3, "1:234/5"}, {4, std::string(255, 'n')}, {5, "000-000-0000"},
                        {6, "Files"}, {7, "LONG.ZIP"}, {8, "1"}, {9, "260101"},
                        {10, " [1m" + std::string(251, 'd')}}));
  EXPECT_EQ(dir.List("pub"), (std::vector<std::string>{"010EA005.asf", "LONG.ZIP", "files.bbs"}));
}

// Inputs at the edges of what a list can carry; each list written must pass
// the server's validation without a single message.
TEST(Zanlist, EveryListItWritesPassesTheServersValidation) {
  // Args are put after the arguments common to all cases. An empty FilesBbs means that no
  // description file is written, and Files gives the name and length of each file to create.
  struct Case {
    const char* What;
    std::vector<std::string> Args;
    std::string FilesBbs;
    std::vector<std::pair<std::string, std::size_t>> Files;
  };
  const std::string longText(300, 'd');
  // Some literals are split in two because a hexadecimal escape takes in every hex digit after it:
  // "\x81" followed directly by "BE" would be read as one number. The length 5 << 30 is
  // 5,368,709,120, more than 32 bits can hold.
  const std::vector<Case> cases = {
      {"no AKA, no magic name, one empty area", {}, "", {}},
      {"a description of 300 bytes, code-page bytes and control bytes",
       {"--magic", "ALL=" + longText},
       "LONG.ZIP " + longText + "\r\nKARTE.ZIP Z\x81rich \x1b" "[1mbold\x01\r\n",
       {{"LONG.ZIP", 1}, {"KARTE.ZIP", 2}}},
      {"a name with bytes from 128 up, an empty file, a file over 4 GB",
       {"--aka", "2:270/5", "--aka", "3:633/5.9"},
       "",
       {{"\x81" "BERSICHT.TXT", 0}, {"HUGE.ISO", std::size_t(5) << 30}}},
      {"a system name and header with blanks and control bytes",
       {"--name", "Lakeside\tData  Exchange", "--header", "made\x1a" "by\rhand"},
       "",
       {{"A.ZIP", 1}}},
      {"the highest address a list name can carry", {"--address", "595:9555/9555"}, "", {{"A.ZIP", 1}}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.MakeDir("area");
    dir.MakeDir("out");
    for (const auto& [name, length] : c.Files) {
      // PutFile would build the whole content in memory first, which for the 5 GB file is out of
      // the question.
      if (length > (1u << 20)) {  // sparse: only the length is real
        dir.Write("area/" + name, "");
        std::filesystem::resize_file(dir / ("area/" + name), length);
      } else {
        // 1975 lies before 1980, the first year a DOS date can hold, so the validator must also
        // accept what is written for such a file.
        PutFile(dir, "area/" + name, length, {1975, 6, 1, 0, 0, 0});
      }
    }
    if (!c.FilesBbs.empty()) dir.Write("area/files.bbs", c.FilesBbs);
    std::vector<std::string> args{"--address", "1:234/5", "--name", "Lakeside", "--area", "Files=area", "-o", "out"};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    ASSERT_EQ(Zanlist(dir, args).Code, 0) << c.What;
    std::vector<std::string> written = dir.List("out");
    // Stops here if there is not exactly one list, since the next line uses written[0]. Its first
    // eight characters are the name without ".asf".
    ASSERT_EQ(written.size(), 1u) << c.What;
    ValidationResult result = Validate(dir, "out", written[0].substr(0, 8));
    EXPECT_EQ(result.Messages, std::vector<std::string>{}) << c.What;
    EXPECT_FALSE(result.Unusable) << c.What;
  }
}

// Every refusal follows one pattern: exit code 1, the problem with its file and line or its
// option, any required settings that are now missing, and a closing line that no list was written.
TEST(Zanlist, RefusesBadSettingsNamingWhereAndWritesNothing) {
  struct Case {
    std::string Config;
    std::vector<std::string> Args;
    std::string Problem;
    std::vector<std::string> AlsoMissing = {};  // required settings left unset by the refusal
  };
  // A refused ADDRESS counts as not given, so the cases with a bad main address report this line
  // too.
  const std::string noAddress = "No node address: give ADDRESS in the configuration, or --address.";
  const std::string base = "ADDRESS 1:234/5\r\nNAME Lakeside\r\nAREA Files area\r\n";
  // Several cases sit just past a limit: net 9556 and zone 596 are each one above the highest
  // allowed. The AKA 1:234/5.0 is refused as a repeat, because point 0 is the node itself and the
  // address equals 1:234/5.
  const std::vector<Case> cases = {
      {base + "XYZZY 1\r\n", {}, "zanlist.cfg line 4: Unknown keyword \"XYZZY\"."},
      {"ADDRESS 1:234\r\nNAME x\r\nAREA Files area\r\n", {},
       "zanlist.cfg line 1: \"1:234\" is no address of the form zone:net/node.", {noAddress}},
      {"ADDRESS 1:2x4/5\r\nNAME x\r\nAREA Files area\r\n", {},
       "zanlist.cfg line 1: \"1:2x4/5\" is no address of the form zone:net/node.", {noAddress}},
      {"ADDRESS 1:234/5.2\r\nNAME x\r\nAREA Files area\r\n", {},
       "zanlist.cfg line 1: \"1:234/5.2\" is a point; a file list is made under its node's address.", {noAddress}},
      {"ADDRESS 1:9556/5\r\nNAME x\r\nAREA Files area\r\n", {},
       "zanlist.cfg line 1: \"1:9556/5\" cannot name a file list (zone up to 595, net and node up to 9555).", {noAddress}},
      {"ADDRESS 596:1/5\r\nNAME x\r\nAREA Files area\r\n", {},
       "zanlist.cfg line 1: \"596:1/5\" cannot name a file list (zone up to 595, net and node up to 9555).", {noAddress}},
      {base + "AKA 1:23456/7890.12\r\n", {}, "zanlist.cfg line 4: \"1:23456/7890.12\" has more digits than a file list can carry."},
      {base + "AKA 1:234/5\r\n", {}, "The AKA 1:234/5 is the node's main address; a list names it once."},
      {base, {"--aka", "1:234/5.0"}, "The AKA 1:234/5 is the node's main address; a list names it once."},
      {base + "AKA 1:234/70000\r\n", {}, "zanlist.cfg line 4: \"1:234/70000\" is no address of the form zone:net/node."},
      {base + "PHONE 612 555 0105\r\n", {}, "zanlist.cfg line 4: PHONE takes a telephone number (one word); \"555 0105\" is too much."},
      {base + "PHONE 6125550105\r\n", {},
       "zanlist.cfg line 4: \"6125550105\" is refused by the server's telephone pattern ###-###-#### (a digit for each #, a "
       "hyphen for each -); give the server's pattern with PHONEFORMAT or --phone-format, or -Unpublished- for no "
       "public number."},
      // The number is checked against the pattern given anywhere, and named where it was given.
      {base + "PHONE 7-495-555-0101\r\n", {"--phone-format", "###-###-####"},
       "zanlist.cfg line 4: \"7-495-555-0101\" is refused by the server's telephone pattern ###-###-#### (a digit for "
       "each #, a hyphen for each -); give the server's pattern with PHONEFORMAT or --phone-format, or -Unpublished- "
       "for no public number."},
      {base + "PHONEFORMAT (###)###-####\r\n", {},
       "zanlist.cfg line 4: \"(###)###-####\" is no telephone pattern: write it as the server's PHONEFORMAT line, a # "
       "for each digit and a - for each hyphen."},
      {base + "CODEPAGE CP9999X\r\n", {},
       "zanlist.cfg line 4: the system's iconv knows no code page \"CP9999X\" (iconv -l lists those it knows)."},
      {base + "CODEPAGE CP437//TRANSLIT\r\n", {},
       "zanlist.cfg line 4: \"CP437//TRANSLIT\" is no code page name (letters, digits and - _ . : only)."},
      {base, {"--codepage", "UTF-16"}, "--codepage: \"UTF-16\" is no 8-bit code page that keeps ASCII as it is."},
      {base, {"--codepage", "UTF-8"}, "--codepage: \"UTF-8\" is no 8-bit code page that keeps ASCII as it is."},
      {base + "AREA \"Text Editors area\r\n", {}, "zanlist.cfg line 4: the section name has no closing double quote."},
      {base + "AREA \"Text Editors\"area\r\n", {},
       "zanlist.cfg line 4: the section name's closing double quote is followed by \"area\" without a blank."},
      {base + "AREA \"Text Editors\"\r\n", {}, "zanlist.cfg line 4: AREA needs a section name and a directory."},
      {base + "AREA \"Text Editors\" area files.bbs more\r\n", {},
       "zanlist.cfg line 4: AREA takes a section name, a directory and a description file; \"more\" is too much."},
      {base + "OS 9\r\n", {}, "zanlist.cfg line 4: \"9\" is no operating-system letter (one letter, A to Z)."},
      {base + "AREA Gone nowhere\r\n", {}, "zanlist.cfg line 4: the area directory \"nowhere\" does not exist."},
      {base + "AREA Docs area none.bbs\r\n", {}, "zanlist.cfg line 4: the description file \"area/none.bbs\" does not exist."},
      {base + "AREA Files\r\n", {}, "zanlist.cfg line 4: AREA needs a section name and a directory."},
      {base + "OUTPUT nowhere\r\n", {}, "zanlist.cfg line 4: the directory \"nowhere\" does not exist."},
      {base + "MAGIC\r\n", {}, "zanlist.cfg line 4: MAGIC needs a magic name and its description."},
      {"NAME x\r\nAREA Files area\r\n", {}, "No node address: give ADDRESS in the configuration, or --address."},
      {"ADDRESS 1:234/5\r\nAREA Files area\r\n", {}, "No system name: give NAME in the configuration, or --name."},
      {"ADDRESS 1:234/5\r\nNAME x\r\n", {}, "No file area: give AREA lines in the configuration, or --area."},
      {base, {"--send", "1:234/1"}, "Sending needs the mailer's outbound directory: give OUTBOUND, or --outbound."},
      {base, {"--area", "Files"}, "--area: takes SECTION=DIRECTORY[:FILES.BBS], not \"Files\""},
      {base, {"--magic", "TWO WORDS=x"}, "--magic: the magic name \"TWO WORDS\" has a blank, which a file list cannot carry."},
      {base, {"--phone", "+1-612-555"}, "--phone: \"+1-612-555\" is refused by the server's telephone pattern ###-###-#### "
                                        "(a digit for each #, a hyphen for each -); give the server's pattern with "
                                        "PHONEFORMAT or --phone-format, or -Unpublished- for no public number."},
      {base, {"--frobnicate"}, "--frobnicate: unknown option (zanlist --help lists them)"},
      {base, {"--name"}, "--name: needs a value"},
      {base,
       {"-c", "missing.cfg"},
       "Cannot open the configuration missing.cfg.",
       {noAddress, "No system name: give NAME in the configuration, or --name.",
        "No file area: give AREA lines in the configuration, or --area."}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.MakeDir("area");
    dir.Write("zanlist.cfg", c.Config);
    Outcome run = Zanlist(dir, c.Args);
    EXPECT_EQ(run.Code, 1) << c.Problem;
    // The console is compared as a whole and in order, so an additional message fails the case
    // just as a missing one does.
    std::vector<std::string> expected{c.Problem};
    expected.insert(expected.end(), c.AlsoMissing.begin(), c.AlsoMissing.end());
    expected.push_back("No file list written.");
    EXPECT_EQ(run.Console, expected);
    // The directory holds what the test put there and nothing more: neither a list nor a temporary
    // file.
    EXPECT_EQ(dir.List("."), (std::vector<std::string>{"area", "zanlist.cfg"})) << c.Problem;
  }
}

// A server with a pattern of its own takes the number written in it, and the
// zeros of that pattern from a node that publishes none.
TEST(Zanlist, TheNumberFitsTheServersTelephonePattern) {
  // Pattern goes to the server's validator, not to zanlist, which learns it only from Config or
  // Args. Written is the number expected in record 5.
  struct Case {
    std::string Config;  // after ADDRESS, NAME and AREA
    std::vector<std::string> Args;
    std::string Pattern;  // the server's PHONEFORMAT
    std::string Written;
  };
  // The first two cases differ only in the order of their lines: a PHONE standing before its
  // PHONEFORMAT is still checked against that pattern. Without a public number each # becomes a 0
  // and the hyphens stay, so ##-###-#### gives 00-000-0000. The word -Unpublished- is taken in
  // either case.
  const std::vector<Case> cases = {
      {"PHONEFORMAT #-###-###-####\r\nPHONE 7-495-555-0101\r\n", {}, "#-###-###-####", "7-495-555-0101"},
      {"PHONE 7-495-555-0101\r\nPHONEFORMAT #-###-###-####\r\n", {}, "#-###-###-####", "7-495-555-0101"},
      {"PHONE 7-495-555-0101\r\n", {"--phone-format", "#-###-###-####"}, "#-###-###-####", "7-495-555-0101"},
      {"", {"--phone-format", "##-###-####"}, "##-###-####", "00-000-0000"},
      {"PHONE -Unpublished-\r\n", {}, "###-###-####", "000-000-0000"},
      {"PHONEFORMAT ####-####\r\n", {"--phone", "-unpublished-"}, "####-####", "0000-0000"},
      {"", {}, "###-###-####", "000-000-0000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Config);
    TempDir dir;
    dir.MakeDir("area");
    dir.Write("zanlist.cfg", "ADDRESS 1:234/5\r\nNAME Lakeside\r\nAREA Files area\r\n" + c.Config);
    Outcome run = Zanlist(dir, c.Args);
    ASSERT_EQ(run.Code, 0) << ::testing::PrintToString(run.Console);
    EXPECT_EQ(dir.Read("010EA005.asf"), EncodeList({{1, "L"}, {2, "ZanList 1.10 file list of Lakeside"},
                                                    {3, "1:234/5"}, {4, "Lakeside"}, {5, c.Written}, {6, "Files"}}));
    test::TestRun t(dir.Path());
    // Without an OUTPUT line the list goes into the current directory, so that is where the
    // validator has to look.
    t.run.config.NetfilesPath = ".";
    // The validator is given the case's own pattern; its messages would otherwise be about a
    // pattern the number was never written for.
    t.run.config.PhoneFormat = c.Pattern;
    ValidationResult result = ValidateFileList(t.run, "010EA005");
    EXPECT_EQ(result.Messages, std::vector<std::string>{});
    EXPECT_FALSE(result.Unusable);
  }
}

// Section names keep their blanks, as readers see them; in the settings file
// a name with blanks stands in double quotes.
TEST(Zanlist, SectionNamesAreWrittenAsGiven) {
  struct Case {
    std::string AreaLine;
    std::vector<std::string> Args;
    std::string Section;
  };
  // The quotes only mark where the name ends and are not written, even around a single word. An
  // underscore stays an underscore. In the last case the --area option replaces the AREA line, so
  // section x does not appear.
  const std::vector<Case> cases = {
      {"AREA \"Text Editors\" area", {}, "Text Editors"},
      {"AREA \"Text Editors\" area files.bbs", {}, "Text Editors"},
      {"AREA Text_Editors area", {}, "Text_Editors"},
      {"AREA \"Games\" area", {}, "Games"},
      {"AREA x area", {"--area", "Text Editors=area"}, "Text Editors"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.AreaLine);
    TempDir dir;
    PutFile(dir, "area/A.ZIP", 1, {2026, 1, 1, 0, 0, 0});
    dir.Write("area/files.bbs", "A.ZIP An archive\r\n");
    dir.Write("zanlist.cfg", "ADDRESS 1:234/5\r\nNAME Lakeside\r\n" + c.AreaLine + "\r\n");
    Outcome run = Zanlist(dir, c.Args);
    ASSERT_EQ(run.Code, 0) << ::testing::PrintToString(run.Console);
    // The whole list is compared, so each form of the area line must lead to the same directory
    // and description file, with only record 6 differing.
    EXPECT_EQ(dir.Read("010EA005.asf"),
              EncodeList({{1, "L"}, {2, "ZanList 1.10 file list of Lakeside"}, {3, "1:234/5"}, {4, "Lakeside"},
                          {5, "000-000-0000"}, {6, c.Section}, {7, "A.ZIP"}, {8, "1"}, {9, "260101"},
                          {10, "An archive"}}));
  }
}

// A UTF-8 member's texts in the code page the network reads; the names a
// mailer must find on disk stay as they are.
TEST(Zanlist, TheCodePageConvertsTheTextsReadersSee) {
  TempDir dir;
  // The literal is split because the B of BER is a hex digit and would be taken into the escape
  // before it.
  const std::string uberName = "\xC3\x9C" "BER.TXT";  // Ü in UTF-8
  PutFile(dir, "area/" + uberName, 1, {2026, 1, 1, 0, 0, 0});
  PutFile(dir, "area/LONG.TXT", 1, {2026, 1, 1, 0, 0, 0});
  std::string longUtf8;  // 300 letters in 600 bytes: cut at 255 letters, not bytes
  for (int i = 0; i < 300; ++i) longUtf8 += "\xC3\xBC";
  // The three bytes before the first line end are one character that CP437 lacks, so a single "?"
  // is expected for them.
  dir.Write("area/files.bbs", uberName + " \xC3\x9C" "bersicht f\xC3\xBCr Z\xC3\xBCrich \xE2\x98\x83\r\n" +
                                  "LONG.TXT " + longUtf8 + "\r\n");
  dir.Write("zanlist.cfg",
            "ADDRESS 1:234/5\r\nNAME Caf\xC3\xA9 Z\xC3\xBCrich\r\nCODEPAGE CP437\r\n"
            "MAGIC FILES Alle Dateien, gez\xC3\xA4hlt\r\nAREA \"Gr\xC3\xBC\xC3\x9F" "e\" area\r\n");
  Outcome run = Zanlist(dir, {});
  ASSERT_EQ(run.Code, 0) << ::testing::PrintToString(run.Console);
  // Record 7 keeps its UTF-8 bytes while the texts are converted, so one list holds both
  // encodings. Conversion comes before the cut: 300 letters become 300 bytes, of which 255 stay.
  // Cutting the 600 UTF-8 bytes first would leave 127 letters and half of another.
  EXPECT_EQ(dir.Read("010EA005.asf"),
            EncodeList({{1, "L"},
                        {2, "ZanList 1.10 file list of Caf\x82 Z\x81rich"},
                        {3, "1:234/5"},
                        {4, "Caf\x82_Z\x81rich"},
                        {5, "000-000-0000"},
                        {11, "FILES"},
                        {12, "Alle Dateien, gez\x84hlt"},
                        {6, "Gr\x81\xE1" "e"},
                        {7, uberName},
                        {8, "1"},
                        {9, "260101"},
                        {10, "\x9A" "bersicht f\x81r Z\x81rich ?"},
                        {7, "LONG.TXT"},
                        {8, "1"},
                        {9, "260101"},
                        {10, std::string(255, '\x81')}}));
}

// The place of -c among the options does not matter: --address stands before it and still wins
// over the file. Options that can be repeated replace the file's entries instead of adding to
// them, so the file's AKA, magic name and area are gone. PHONE has no option here and keeps the
// file's value.
TEST(Zanlist, TheCommandLineOverridesTheFile) {
  TempDir dir;
  dir.MakeDir("a");
  dir.MakeDir("b");
  dir.MakeDir("out");
  PutFile(dir, "b/B.ZIP", 1, {2026, 1, 1, 0, 0, 0});
  dir.Write("other.cfg",
            "ADDRESS 1:234/5\r\nAKA 2:270/5\r\nNAME File Name\r\nPHONE 111-111-1111\r\nMAGIC FILES x\r\n"
            "AREA FromFile a\r\nOUTPUT .\r\n");
  Outcome run = Zanlist(dir, {"--address", "1:234/6", "-cother.cfg", "--name", "Command Line", "--aka", "3:633/6",
                              "--area", "Fresh=b", "-o", "out", "--magic", "ALL=all"});
  ASSERT_EQ(run.Code, 0);
  EXPECT_EQ(dir.Read("out/010EA006.asf"),
            EncodeList({{1, "L"}, {2, "ZanList 1.10 file list of Command Line"}, {3, "1:234/6"}, {13, "3:633/6"},
                        {4, "Command_Line"}, {5, "111-111-1111"}, {11, "ALL"}, {12, "all"}, {6, "Fresh"},
                        {7, "B.ZIP"}, {8, "1"}, {9, "260101"}, {10, ""}}));
}

// The flow file is named by the server's net and node, four hexadecimal digits each: net 270 is
// 010e. A server in the node's own zone uses the outbound directory itself, one in zone 2 the
// directory with the suffix .002.
TEST(Zanlist, SendAttachesTheListToTheServersFlowFileOnce) {
  struct Case {
    const char* Server;
    std::string FlowFile;
  };
  for (const Case& c : {Case{"1:234/1", "outbound/00ea0001.flo"}, Case{"2:270/1", "outbound.002/010e0001.flo"}}) {
    TempDir dir;
    // Only the plain outbound directory is made beforehand; for the server in the other zone the
    // run has to create outbound.002 itself.
    dir.MakeDir("outbound");
    dir.MakeDir("pub");
    PutFile(dir, "pub/A.ZIP", 1, {2026, 1, 1, 0, 0, 0});
    const std::vector<std::string> args{"--address", "1:234/5", "--name", "Lakeside", "--area", "Files=pub",
                                        "-o", "pub", "--send", c.Server, "--outbound", "outbound"};
    Outcome first = Zanlist(dir, args);
    ASSERT_EQ(first.Code, 0) << c.Server;
    // The flow file must carry the full host path, although -o was given as a relative directory.
    const std::string line = dir.Path() + "/pub/010EA005.asf";
    EXPECT_EQ(first.Console.back(), std::string("Attached to ") + c.Server + " in " + c.FlowFile + ".");
    EXPECT_EQ(dir.Read(c.FlowFile), line + "\r\n");
    // The list does not list itself, though it lies in the area.
    EXPECT_EQ(dir.Read("pub/010EA005.asf").find("010EA005"), std::string::npos);

    // The second run finds its own line in the flow file, says so and adds nothing, so the file
    // keeps exactly one line.
    Outcome again = Zanlist(dir, args);
    EXPECT_EQ(again.Console.back(), std::string("Already attached to ") + c.Server + " in " + c.FlowFile + ".");
    EXPECT_EQ(dir.Read(c.FlowFile), line + "\r\n");
  }
}

TEST(Zanlist, SendKeepsWhatTheFlowFileHeld) {
  TempDir dir;
  dir.MakeDir("pub");
  PutFile(dir, "pub/A.ZIP", 1, {2026, 1, 1, 0, 0, 0});
  dir.Write("outbound/00ea0001.flo", "^/var/spool/mail.pkt");  // another tool's line, without its line end
  Outcome run = Zanlist(dir, {"--address", "1:234/5", "--name", "L", "--area", "F=pub", "-o", "pub", "--send",
                              "1:234/1", "--outbound", "outbound"});
  ASSERT_EQ(run.Code, 0);
  // The missing line end is supplied before the new line is added. Otherwise the two paths would
  // run together into one name that fits neither file.
  EXPECT_EQ(dir.Read("outbound/00ea0001.flo"), "^/var/spool/mail.pkt\r\n" + dir.Path() + "/pub/010EA005.asf\r\n");
}

// The mailer or the server may be changing the server's flow file: zanlist
// waits for its busy flag, takes a flag a crash left behind, and otherwise
// leaves the flow file alone and says the list was not sent.
TEST(Zanlist, SendHonoursTheServersBusyFlag) {
  // At kNow the flag is 30 minutes old and counts as held; at 6:00 the next morning it is 18 hours
  // old and is taken over.
  struct Case {
    DosDateTime Now;  // the flag was made at 12:00 on 1 June
    int Code;
    bool Attached;
  };
  for (const Case& c : {Case{kNow, 2, false}, Case{{2026, 6, 2, 6, 0, 0}, 0, true}}) {
    TempDir dir;
    dir.MakeDir("pub");
    PutFile(dir, "pub/A.ZIP", 1, {2026, 1, 1, 0, 0, 0});
    dir.Write("outbound/00ea0001.bsy", "");
    // The age of the flag is reckoned from its file date against the fixed clock of the run, so
    // both times have to be set for the outcome to be the same on any day.
    dir.SetDate("outbound/00ea0001.bsy", {2026, 6, 1, 12, 0, 0});
    Outcome run = Zanlist(dir, {"--address", "1:234/5", "--name", "L", "--area", "F=pub", "-o", "pub", "--send",
                                "1:234/1", "--outbound", "outbound"},
                          nullptr, c.Now);
    EXPECT_EQ(run.Code, c.Code) << run.Console.back();
    EXPECT_EQ(fs::exists(dir.Path() + "/outbound/00ea0001.flo"), c.Attached);
    // A flag held by another program stays; the one zanlist took is gone.
    EXPECT_EQ(fs::exists(dir.Path() + "/outbound/00ea0001.bsy"), !c.Attached);
    if (!c.Attached) {
      EXPECT_EQ(run.Console.back(),
                "Busy flag of 1:234/1 held by another program: the list was not attached to "
                "outbound/00ea0001.flo; run zanlist again later.");
    }
  }
}

// The list is first written under the same name with the extension .$$$, and the older list gives
// way only after that file has been closed without an error.
TEST(Zanlist, AFailedWriteLeavesTheOlderListInPlace) {
  TempDir dir;
  dir.MakeDir("pub");
  PutFile(dir, "pub/A.ZIP", 1, {2026, 1, 1, 0, 0, 0});
  dir.Write("pub/010EA005.asf", "the older list");
  RealDisk real(dir.Path());
  test::FaultyDisk disk(real);
  // The fault strikes at the close of the temporary file, when its content has already been
  // written but the older list has not been touched.
  disk.FailOn(test::FaultyDisk::kClose, ".$$$", Code(DosCode::DiskFull));
  Outcome run = Zanlist(dir, {"--address", "1:234/5", "--name", "L", "--area", "F=pub", "-o", "pub"}, &disk);
  // The DOS error becomes the exit code, and the console names the temporary file at which the
  // operation failed.
  EXPECT_EQ(run.Code, Code(DosCode::DiskFull));
  EXPECT_EQ(run.Console, (std::vector<std::string>{"Runtime error 101 at pub/010EA005.$$$"}));
  EXPECT_EQ(dir.Read("pub/010EA005.asf"), "the older list");
  // The half-finished temporary file has been removed as well; otherwise 010EA005.$$$ would show
  // up here.
  EXPECT_EQ(dir.List("pub"), (std::vector<std::string>{"010EA005.asf", "A.ZIP"}));
}

}  // namespace
}  // namespace zlx
