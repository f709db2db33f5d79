// Cataloguing an area directory: which files are listed, in which order, with
// what length, date and description, and what is reported on the console.
#include "zanlist/areas.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "support/station.h"

namespace zlx {
namespace {

using test::TempDir;

// One listed file, cut down to the four values the tests compare. The defaulted equality lets a
// whole vector of rows be compared at once, so the order of the files counts as much as their
// content. Date is the six-digit yymmdd text of the list: 31 January 2001 is "010131".
struct Row {
  std::string Name;
  std::uint64_t Length;
  std::string Date, Description;
  bool operator==(const Row&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Row. A
// failed comparison then shows readable rows in place of a dump of the object's bytes.
void PrintTo(const Row& r, std::ostream* os) { *os << r.Name << " " << r.Length << " " << r.Date << " " << r.Description; }

struct Scan {
  std::vector<Row> Rows;
  std::vector<std::string> Console;
};

// Runs CatalogueArea on a RealDisk rooted at the temporary directory, so the paths in the AreaSpec
// are relative to it. The spec holds the section name, the directory and the description file;
// with the last one empty, a files.bbs in the area is used if there is one.
Scan Catalogue(const TempDir& dir, const AreaSpec& area, const std::set<std::string>& skip = {}) {
  RealDisk disk(dir.Path());
  std::ostringstream console;
  Scan scan;
  CataloguedArea out = CatalogueArea(disk, console, area, skip);
  EXPECT_EQ(out.Section, area.Section);
  for (const ListedFile& f : out.Files) scan.Rows.push_back({f.Name, f.Length, f.Date, f.Description});
  std::istringstream lines(console.str());
  // Console lines end in CR LF. getline stops at the LF, and the substr takes off the CR that is
  // left at the end.
  for (std::string line; std::getline(lines, line);) scan.Console.push_back(line.substr(0, line.size() - 1));
  return scan;
}

// The date is set after the write, because writing the file would stamp it with the present time
// again.
void PutFile(const TempDir& dir, const std::string& name, std::size_t length, const DosDateTime& date) {
  dir.Write(name, std::string(length, 'x'));
  dir.SetDate(name, date);
}

// Names in the description file match those on disk whatever their case, and the row shows the
// name as it is on disk: PKZ204G.EXE is listed as pkz204g.exe. The two undescribed files follow,
// sorted by name, and the description file itself gets no row.
TEST(CatalogueArea, DescribedFilesInTheirOrderThenTheRestByName) {
  TempDir dir;
  PutFile(dir, "arc/pkz204g.exe", 2025, {2025, 11, 3, 12, 0, 0});
  PutFile(dir, "arc/ARJ241.EXE", 2124, {1993, 3, 5, 23, 59, 0});
  PutFile(dir, "arc/zoo.zip", 77, {2001, 1, 31, 0, 0, 1});
  PutFile(dir, "arc/Bonus.txt", 0, {2026, 12, 1, 8, 0, 0});
  dir.Write("arc/Files.Bbs", "ARJ241.EXE ARJ archiver\r\nPKZ204G.EXE PKZIP\r\n");
  dir.SetDate("arc/Files.Bbs", {2026, 12, 2, 8, 0, 0});
  Scan scan = Catalogue(dir, {"Archivers", "arc", ""});
  EXPECT_EQ(scan.Rows, (std::vector<Row>{{"ARJ241.EXE", 2124, "930305", "ARJ archiver"},
                                         {"pkz204g.exe", 2025, "251103", "PKZIP"},
                                         {"Bonus.txt", 0, "261201", ""},
                                         {"zoo.zip", 77, "010131", ""}}));
  EXPECT_TRUE(scan.Console.empty());
}

// A name with a leading dot and a subdirectory are no ordinary files of the area, so only two of
// the four entries come out, in name order and with empty descriptions.
TEST(CatalogueArea, WithoutADescriptionFileEveryOrdinaryFileIsListed) {
  TempDir dir;
  PutFile(dir, "up/b.zip", 2, {2026, 1, 2, 0, 0, 0});
  PutFile(dir, "up/A.ZIP", 1, {2026, 1, 1, 0, 0, 0});
  PutFile(dir, "up/.hidden", 1, {2026, 1, 1, 0, 0, 0});
  dir.MakeDir("up/subdir");
  Scan scan = Catalogue(dir, {"Uploads", "up", ""});
  EXPECT_EQ(scan.Rows, (std::vector<Row>{{"A.ZIP", 1, "260101", ""}, {"b.zip", 2, "260102", ""}}));
}

TEST(CatalogueArea, NamesThatCannotBeListedAreReportedOnceWithFileAndLine) {
  TempDir dir;
  PutFile(dir, "a/GOOD.ZIP", 5, {2026, 2, 3, 0, 0, 0});
  PutFile(dir, "a/my file.zip", 5, {2026, 2, 3, 0, 0, 0});
  dir.MakeDir("a/OLD");
  dir.Write("a/files.bbs",
            "GOOD.ZIP good\r\n"
            "GONE.ZIP absent\r\n"
            "OLD a directory\r\n"
            "\"my file.zip\" quoted\r\n"
            "gone.zip absent again\r\n"
            "good.zip second description\r\n");
  Scan scan = Catalogue(dir, {"A", "a", ""});
  EXPECT_EQ(scan.Rows, (std::vector<Row>{{"GOOD.ZIP", 5, "260203", "good"}}));
  EXPECT_EQ(scan.Console, (std::vector<std::string>{
                              "a/files.bbs line 2: \"GONE.ZIP\" is not in a; left out.",
                              "a/files.bbs line 3: \"OLD\" is a directory; left out.",
                              "a/files.bbs line 4: \"my file.zip\" has a blank, which a file list cannot carry; left out.",
                              "a/files.bbs line 6: good.zip is described in line 1 already; this description is not used.",
                          }));
}

// Here no description line is to blame, so the message opens with the area directory instead of a
// file and line number.
TEST(CatalogueArea, AnUndescribedNameWithABlankIsReported) {
  TempDir dir;
  PutFile(dir, "a/two words.txt", 1, {2026, 2, 3, 0, 0, 0});
  Scan scan = Catalogue(dir, {"A", "a", ""});
  EXPECT_TRUE(scan.Rows.empty());
  EXPECT_EQ(scan.Console,
            (std::vector<std::string>{"a: \"two words.txt\" has a blank, which a file list cannot carry; left out."}));
}

TEST(CatalogueArea, ADescriptionFileElsewhereIsReadAndTheAreaFilesStayListed) {
  TempDir dir;
  PutFile(dir, "files/DOC.TXT", 3, {2026, 2, 3, 0, 0, 0});
  PutFile(dir, "files/FILES.BBS", 9, {2026, 2, 3, 0, 0, 0});  // a file of the area, not its descriptions
  dir.Write("descs/docs.bbs", "DOC.TXT documentation\r\n");
  Scan scan = Catalogue(dir, {"Docs", "files", "descs/docs.bbs"});
  EXPECT_EQ(scan.Rows, (std::vector<Row>{{"DOC.TXT", 3, "260203", "documentation"}, {"FILES.BBS", 9, "260203", ""}}));
}

// A description file given without a directory is looked for in the area itself, again whatever
// its case: descript.ion finds DESCRIPT.ION. Being the source of the descriptions, it gets no row
// of its own.
TEST(CatalogueArea, ANamedDescriptionFileInTheAreaIsNotListed) {
  TempDir dir;
  PutFile(dir, "f/DOC.TXT", 3, {2026, 2, 3, 0, 0, 0});
  dir.Write("f/DESCRIPT.ION", "doc.txt documentation\r\n");
  Scan scan = Catalogue(dir, {"Docs", "f", "descript.ion"});
  EXPECT_EQ(scan.Rows, (std::vector<Row>{{"DOC.TXT", 3, "260203", "documentation"}}));
}

// The skipped name matches the file on disk although the case of the extension differs. Its
// description line is passed over as well, without a message that the file is missing.
TEST(CatalogueArea, SkippedNamesAreNeverListed) {
  TempDir dir;
  PutFile(dir, "f/010EA005.asf", 3, {2026, 2, 3, 0, 0, 0});
  PutFile(dir, "f/KEEP.ZIP", 3, {2026, 2, 3, 0, 0, 0});
  dir.Write("f/files.bbs", "010EA005.ASF our own list\r\n");
  Scan scan = Catalogue(dir, {"F", "f", ""}, {"010EA005.ASF"});
  EXPECT_EQ(scan.Rows, (std::vector<Row>{{"KEEP.ZIP", 3, "260203", ""}}));
  EXPECT_TRUE(scan.Console.empty());
}

TEST(CatalogueArea, AnAreaThatCannotBeScannedIsAFailedFileOperation) {
  TempDir dir;
  RealDisk real(dir.Path());
  // Passes calls on to the real disk, except that scanning "a" fails with AccessDenied. The
  // directory does exist, so the error can come only from the injected fault.
  test::FaultyDisk disk(real);
  dir.MakeDir("a");
  disk.FailOn(test::FaultyDisk::kScan, "a", Code(DosCode::AccessDenied));
  std::ostringstream console;
  // FAIL ends the test if the call returns normally, so the test passes only when a DosError comes
  // out of CatalogueArea with its code unchanged.
  try {
    CatalogueArea(disk, console, {"A", "a", ""}, {});
    FAIL() << "no error";
  } catch (const DosError& e) {
    EXPECT_EQ(e.Code, Code(DosCode::AccessDenied));
  }
}

}  // namespace
// A description file that is no ordinary file (a FIFO would hold the run
// for ever, /dev/zero fill its memory) or is longer than the bound is not
// read: one line says so, and the area's files are listed undescribed.
TEST(CatalogueArea, ADescriptionFileThatCannotBeReadWhollyIsRefused) {
  // One good line of 13 bytes. The two size cases pad it with blanks to exactly the bound and to
  // one byte more, so whether "first" turns up in the row shows whether the file was read.
  const std::string described = "A.ZIP first\r\n";
  const std::string refused =
      "desc/files.bbs %s; its descriptions are not used, the files are listed without them.";
  // Each case puts something else at desc/files.bbs. An ASSERT inside place returns from the
  // lambda only, so the checks in the loop still run after it fails.
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> place;
    const char* problem;  // nullptr: read
  } cases[] = {
      {"a FIFO", [](const TempDir& d) { ASSERT_EQ(::mkfifo((d / "desc/files.bbs").c_str(), 0600), 0); },
       "is not an ordinary file"},
      {"a device", [](const TempDir& d) { std::filesystem::create_symlink("/dev/zero", d / "desc/files.bbs"); },
       "is not an ordinary file"},
      {"a directory", [](const TempDir& d) { d.MakeDir("desc/files.bbs"); }, "is not an ordinary file"},
      {"one byte over the bound",
       [&](const TempDir& d) { d.Write("desc/files.bbs", described + std::string(kMostDescriptionBytes + 1 - described.size(), ' ')); },
       "is larger than 4 MB"},
      {"at the bound",
       [&](const TempDir& d) { d.Write("desc/files.bbs", described + std::string(kMostDescriptionBytes - described.size(), ' ')); },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.MakeDir("desc");
    // The area is a directory apart from desc, so whatever a case puts there cannot turn up as a
    // listed file.
    PutFile(dir, "area/A.ZIP", 3, {2024, 5, 6, 0, 0, 0});
    c.place(dir);
    Scan scan = Catalogue(dir, AreaSpec{"Files", "area", "desc/files.bbs"});
    // The file is listed in every case; only its description depends on whether the description
    // file was accepted.
    EXPECT_EQ(scan.Rows, (std::vector<Row>{{"A.ZIP", 3, "240506", c.problem ? "" : "first"}}));
    std::vector<std::string> console;
    if (c.problem) {
      char line[200];
      std::snprintf(line, sizeof line, refused.c_str(), c.problem);
      console.push_back(line);
    }
    EXPECT_EQ(scan.Console, console);
  }
}

// Sysops link one file into several areas: a link to an ordinary file is
// listed as that file; a dangling one is no file.
TEST(CatalogueArea, LinkedFilesAreListed) {
  TempDir dir;
  PutFile(dir, "store/SHARED.ZIP", 7, {2024, 5, 6, 0, 0, 0});
  PutFile(dir, "area/OWN.ZIP", 3, {2024, 5, 6, 0, 0, 0});
  // The row must show length 7 and the date of the target. The link itself is made during the
  // test, so its own date would not give 240506.
  std::filesystem::create_symlink(dir / "store/SHARED.ZIP", dir / "area/SHARED.ZIP");
  // store/GONE.ZIP is never created, so this link leads nowhere and must give no row.
  std::filesystem::create_symlink(dir / "store/GONE.ZIP", dir / "area/GONE.ZIP");
  Scan scan = Catalogue(dir, AreaSpec{"Files", "area", ""});
  EXPECT_EQ(scan.Rows, (std::vector<Row>{{"OWN.ZIP", 3, "240506", ""}, {"SHARED.ZIP", 7, "240506", ""}}));
}

}  // namespace zlx
