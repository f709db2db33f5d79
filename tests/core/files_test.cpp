// The buffered files: byte-exact copies, file dates, DOS text lines, CR LF
// lines and files replaced in one step.
#include "core/files.h"

#include <gtest/gtest.h>

#include "support/station.h"

namespace zlx {
namespace {

using test::CodeOf;
using test::FaultyDisk;
using test::TempDir;

// Checks the buffered file helpers by writing through them and reading the bytes back from a
// temporary directory. Copies must keep content and date, text lines must split at DOS and lone
// line ends, and a replaced file must stay old until its commit. Failures are forced with a
// FaultyDisk laid over the real disk, and CodeOf turns the error thrown into its number. TextLines
// reads until ReadLine returns false and collects the lines without their ends.
std::vector<std::string> TextLines(const std::string& bytes) {
  TempDir dir;
  dir.Write("t.txt", bytes);
  RealDisk disk(dir.Path());
  TextReader reader(disk, "t.txt");
  std::vector<std::string> lines;
  for (std::string line; reader.ReadLine(line);) lines.push_back(line);
  return lines;
}

TEST(CopyFile, ByteExactWithTheSourceDate) {
  TempDir dir;
  // The length is given because the text holds a zero byte, where a plain literal would end. The
  // zero, the 0x1A and the bytes above 0x7F would show a copy that treats the data as text.
  const std::string bytes("head\0\x1a\r\n\x8d\xff tail\x1a", 16);
  dir.Write("in/1.msg", bytes);
  dir.Write("in/empty.msg", "");
  dir.Write("out/1.msg", std::string(100, 'z'));  // longer; must be replaced whole
  DosDateTime date{1993, 1, 15, 10, 20, 30};
  dir.SetDate("in/1.msg", date);
  dir.SetDate("in/empty.msg", date);
  RealDisk disk(dir.Path());
  CopyFile(disk, "in\\1.msg", "out\\1.msg");
  CopyFile(disk, "in\\empty.msg", "out\\2.msg");
  EXPECT_EQ(dir.Read("out/1.msg"), bytes);
  EXPECT_EQ(dir.Read("out/2.msg"), "");
  EXPECT_EQ(disk.GetStamp("out\\1.msg"), date);
  EXPECT_EQ(disk.GetStamp("out\\2.msg"), date);
  EXPECT_EQ(dir.Read("in/1.msg"), bytes);
}

TEST(CopyFile, FailureToWriteStopsWithItsCode) {
  TempDir dir;
  dir.Write("in/1.msg", "x");
  RealDisk real(dir.Path());
  FaultyDisk disk(real);
  disk.FailOn(FaultyDisk::kWrite, "out", 101);
  dir.MakeDir("out");
  EXPECT_EQ(CodeOf([&] { CopyFile(disk, "in\\1.msg", "out\\1.msg"); }), 101);
  // No fault is set here: the missing target directory itself gives error 3.
  EXPECT_EQ(CodeOf([&] { CopyFile(real, "in\\1.msg", "nodir\\1.msg"); }), 3);
}

TEST(FileDateText, SixCharactersYearModulo100) {
  struct Case {
    DosDateTime date;
    const char* text;
  } cases[] = {
      {{1993, 1, 15}, "930115"}, {{1984, 10, 5}, "841005"}, {{2025, 1, 15}, "250115"},
      {{2000, 3, 1}, "000301"},  {{2079, 12, 31}, "791231"},
  };
  for (const Case& c : cases) EXPECT_EQ(FileDateText(c.date), c.text);
  TempDir dir;
  dir.Write("list.asf", "x");
  dir.SetDate("list.asf", {2026, 12, 1, 8, 0, 0});
  RealDisk disk(dir.Path());
  EXPECT_EQ(FileDateText(disk, "LIST.ASF"), "261201");
  // A missing file gives an empty text, not an error.
  EXPECT_EQ(FileDateText(disk, "none.asf"), "");
}

TEST(TextReader, DosLinesAndLoneLineFeeds) {
  using L = std::vector<std::string>;
  struct Case {
    std::string bytes;
    L lines;
  } cases[] = {
      {"a\rb\r", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\r\r\nb", {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}},
      {"", {}},
      {"\r\n", {""}},
      {"last", {"last"}},
      {"a\r\n\x1a" "b\r\n", {"a"}},
      {"a\x1a" "b", {"a"}},
      {std::string("a\0b\r", 4), {std::string("a\0b", 3)}},
      {std::string(300, 'x') + "\r\nnext\r\n", {std::string(255, 'x'), "next"}},
  };
  // CR, LF and CR LF each end one line, so "a\r\r\nb" has an empty line between its two CRs. A
  // last line needs no end, 0x1A ends the text wherever it stands, and of 300 characters the first
  // 255 are kept and the rest dropped, not carried into the next line.
  for (const Case& c : cases) EXPECT_EQ(TextLines(c.bytes), c.lines) << c.bytes;
}

TEST(OutFile, LinesEndInCrLfAndAppendKeepsTheOld) {
  TempDir dir;
  RealDisk disk(dir.Path());
  {
    OutFile out(disk, "f.txt");
    out.Line("one");
    out.Put('x');
  }  // closed by its destructor
  {
    // The third argument opens the file to append. The x was put without a line end, so "two"
    // follows it on the same line.
    OutFile out(disk, "F.TXT", true);
    out.Line("two");
    out.Close();
  }
  EXPECT_EQ(dir.Read("f.txt"), "one\r\nxtwo\r\n");
}

TEST(AsideFile, OldFileStaysWholeUnlessCommitted) {
  TempDir dir;
  dir.Write("zandrlox.aka", "old content\r\n");
  RealDisk real(dir.Path());
  {
    AsideFile aside(real, "zandrlox.aka", "zandraka.$$$");
    aside.Out().Line("half written");
  }
  // Leaving the block without Commit removed the temporary file and never touched the target.
  EXPECT_EQ(dir.Read("zandrlox.aka"), "old content\r\n");
  EXPECT_FALSE(dir.Exists("zandraka.$$$"));

  FaultyDisk faulty(real);
  // The rename is the step that puts the new content in place. When it fails, Commit throws, and
  // the temporary file is removed as the AsideFile goes out of scope.
  faulty.FailOn(FaultyDisk::kRename, "zandrlox.aka", 5);
  EXPECT_EQ(CodeOf([&] {
              AsideFile aside(faulty, "zandrlox.aka", "zandraka.$$$");
              aside.Out().Line("new content");
              aside.Commit();
            }),
            5);
  EXPECT_EQ(dir.Read("zandrlox.aka"), "old content\r\n");
  EXPECT_FALSE(dir.Exists("zandraka.$$$"));

  {
    AsideFile aside(real, "ZANDRLOX.AKA", "zandraka.$$$");
    aside.Out().Line("new content");
    aside.Commit();
  }
  EXPECT_EQ(dir.Read("zandrlox.aka"), "new content\r\n");
  // The target was named in capitals, yet the file keeps its old spelling and no twin appears
  // beside it.
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"zandrlox.aka"}));
}

}  // namespace
}  // namespace zlx
