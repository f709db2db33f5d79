// Flushing through the real disk: a file's data, a directory's names and a
// whole file system, by DOS paths (case-blind, "\" separators); what is not
// there, or is a link, fails with a DOS number; a disk told not to flush
// asks nothing of the system; a disk that passes calls on passes a flush on.
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/locked_disk.h"
#include "core/posix_disk.h"
#include "support/faulty_disk.h"
#include "support/temp_dir.h"

namespace zlx::test {
namespace {

TEST(RealDiskFlush, FlushesWhatIsThereAndRefusesTheRest) {
  struct Case {
    const char* what;
    const char* path;
    int code;  // 0: flushed
  };
  const Case cases[] = {
      {"a file", "netmail\\2.msg", 0},
      {"a file named in another case", "NETMAIL\\2.MSG", 0},
      {"a directory", "netmail", 0},
      {"the station directory", ".", 0},
      {"a missing file", "netmail\\3.msg", Code(DosCode::FileNotFound)},
      {"a file in a missing directory", "outbound\\x.req", Code(DosCode::PathNotFound)},
      {"a link, never followed", "netmail\\link.msg", Code(DosCode::PathNotFound)},
  };
  TempDir dir;
  dir.Write("netmail/2.msg", "message");
  ASSERT_EQ(symlink((dir / "netmail/2.msg").c_str(), (dir / "netmail/link.msg").c_str()), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RealDisk disk(dir.Path());
    EXPECT_EQ(CodeOf([&] { disk.Flush(c.path); }), c.code);
    EXPECT_EQ(CodeOf([&] { disk.FlushFileSystem(c.path); }), c.code);
    // Told not to flush, it looks at nothing.
    disk.SetFlushing(false);
    EXPECT_EQ(CodeOf([&] { disk.Flush(c.path); }), 0);
    EXPECT_EQ(CodeOf([&] { disk.FlushFileSystem(c.path); }), 0);
  }
}

// A flush of what is not there fails through a disk that passes calls on
// as on the real disk; a flush dropped on the way would seem to have worked.
TEST(RealDiskFlush, DisksThatPassCallsOnPassTheFlushOn) {
  TempDir dir;
  dir.Write("netmail/2.msg", "message");
  RealDisk real(dir.Path());
  LockedDisk locked(real);
  FaultyDisk faulty(real);
  const std::pair<const char*, Disk*> disks[] = {{"locked", &locked}, {"faulty", &faulty}};
  for (const auto& [name, disk] : disks) {
    SCOPED_TRACE(name);
    EXPECT_EQ(CodeOf([&] { disk->Flush("netmail\\2.msg"); }), 0);
    EXPECT_EQ(CodeOf([&] { disk->Flush("netmail\\3.msg"); }), Code(DosCode::FileNotFound));
    ASSERT_NE(disk->Fast(), nullptr);
    EXPECT_EQ(CodeOf([&] { disk->Fast()->FlushFileSystem("netmail\\3.msg"); }), Code(DosCode::FileNotFound));
  }
}

}  // namespace
}  // namespace zlx::test
