// Flushing through the real disk: a file's data, a directory's names and a
// whole file system, by DOS paths (case-blind, "\" separators); what is not
// there, or is a link, fails with a DOS number; a disk told not to flush
// asks nothing of the system.
#include <unistd.h>

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace zlx::test
