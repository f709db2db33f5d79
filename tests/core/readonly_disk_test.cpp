// The read-only disk reads what the inner disk holds and lets no change through.
#include "core/readonly_disk.h"

#include <gtest/gtest.h>

#include "core/fast_disk.h"
#include "core/files.h"
#include "core/posix_disk.h"
#include "support/memory_disk.h"
#include "support/temp_dir.h"

namespace zlx {
namespace {

TEST(ReadOnlyDiskTest, ReadsThroughAndWithholdsEveryChange) {
  MemoryDisk inner;
  inner.Put("data/a.txt", "old");
  ReadOnlyDisk disk(inner);
  EXPECT_EQ(InFile(disk, "DATA\\A.TXT").ReadBytes(10), "old");

  OutFile(disk, "data/a.txt", /*append=*/true).Line("more");
  OutFile(disk, "data/b.txt").Line("new");
  disk.Rename("data/a.txt", "data/c.txt");
  disk.Remove("data/a.txt");
  disk.MakeDirectory("spool");
  disk.SetStamp("data/a.txt", DosDateTime{1999, 1, 1});
  EXPECT_FALSE(disk.CreateNew("data/A.TXT"));  // taken already: nothing to withhold
  EXPECT_TRUE(disk.CreateNew("data/a.bsy"));

  EXPECT_EQ(inner.Get("data/a.txt"), "old");
  EXPECT_FALSE(inner.Has("data/b.txt"));
  EXPECT_FALSE(inner.Has("data/c.txt"));
  EXPECT_FALSE(inner.IsDirectory("spool"));
  EXPECT_FALSE(inner.Has("data/a.bsy"));
  EXPECT_NE(inner.GetStamp("data/a.txt"), (DosDateTime{1999, 1, 1}));
  EXPECT_EQ(disk.Withheld(), (std::vector<std::string>{"append to data/a.txt", "create data/b.txt",
                                                       "rename data/a.txt to data/c.txt", "delete data/a.txt",
                                                       "make the directory spool", "create data/a.bsy"}));
}

// What a run could not open, the check cannot pretend to have written.
TEST(ReadOnlyDiskTest, AWriteThatWouldFailFailsAsItWould) {
  MemoryDisk inner;
  inner.MakeDirectory("logs");
  ReadOnlyDisk disk(inner);
  struct Case {
    const char* Path;
    int Code;
  };
  for (const Case& c : {Case{"logs", Code(DosCode::AccessDenied)}, Case{"nodir/x.log", Code(DosCode::PathNotFound)}}) {
    SCOPED_TRACE(c.Path);
    try {
      OutFile out(disk, c.Path);
      ADD_FAILURE() << "opened";
    } catch (const DosError& e) {
      EXPECT_EQ(e.Code, c.Code);
    }
  }
  EXPECT_TRUE(disk.Withheld().empty());
}

// Creating and renaming without replacing answer as they would on the inner
// disk, and change nothing; the check holds no lock a run could wait for.
TEST(ReadOnlyDiskTest, NoReplaceOperationsAnswerAsTheyWouldAndChangeNothing) {
  MemoryDisk inner;
  inner.Put("netmail/5.msg", "tossed");
  inner.Put("netmail/5.$$$", "ours");
  ReadOnlyDisk disk(inner);
  EXPECT_EQ(disk.OpenNew("netmail/5.msg"), nullptr);
  EXPECT_NE(disk.OpenNew("netmail/6.msg"), nullptr);
  EXPECT_FALSE(disk.RenameNew("netmail/5.$$$", "netmail/5.msg"));
  EXPECT_TRUE(disk.RenameNew("netmail/5.$$$", "netmail/7.msg"));
  auto held = disk.TryLock("zandrlox.lck");
  EXPECT_NE(held, nullptr);
  EXPECT_EQ(inner.Files(), (std::map<std::string, std::string>{{"netmail/5.$$$", "ours"}, {"netmail/5.msg", "tossed"}}));
  EXPECT_NE(inner.TryLock("zandrlox.lck"), nullptr);
  EXPECT_EQ(disk.Withheld(), (std::vector<std::string>{"create netmail/6.msg", "rename netmail/5.$$$ to netmail/7.msg"}));
}

// Over the real disk the check views a list as a run does, and every fast
// operation that would change the disk declines: its caller takes the plain
// path instead, whose changes are withheld as above.
TEST(ReadOnlyDiskTest, FastOperationsThatWouldChangeTheDiskDecline) {
  test::TempDir dir;
  dir.Write("netfiles/0118C011.asf", "list");
  dir.MakeDir("filelists");
  dir.Write("site/index.html", "old");
  dir.Write("site.new/index.html", "new");
  const auto before = dir.Snapshot();
  RealDisk real(dir.Path());
  ReadOnlyDisk disk(real);
  FastDisk* fast = disk.Fast();
  ASSERT_NE(fast, nullptr);
  EXPECT_EQ(ViewFile(disk, "NETFILES\\0118c011.asf")->Bytes(), "list");
  EXPECT_FALSE(fast->MoveFile("netfiles\\0118C011.asf", "filelists\\0118C011.asf"));
  EXPECT_FALSE(fast->LinkFile("netfiles\\0118C011.asf", "filelists\\0118C011.asf"));
  EXPECT_FALSE(fast->Exchange("site.new", "site"));
  EXPECT_FALSE(fast->FlushFileSystem("netfiles"));
  auto in = disk.OpenRead("netfiles\\0118C011.asf");
  auto out = disk.OpenWrite("filelists\\0118C011.asf", false);
  EXPECT_EQ(AppendFrom(disk, *in, 10, *out), 4u);
  EXPECT_EQ(dir.Snapshot(), before);
}

}  // namespace
}  // namespace zlx
