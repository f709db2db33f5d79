// The helpers every user of the disk seam shares, and what every disk does alike.
#include "core/disk.h"

#include <gtest/gtest.h>

#include "core/posix_disk.h"
#include "support/memory_disk.h"
#include "support/temp_dir.h"

namespace zlx {
namespace {

using test::TempDir;

TEST(JoinPath, ExactlyOneSeparator) {
  EXPECT_EQ(JoinPath("netmail", "1.msg"), "netmail\\1.msg");
  EXPECT_EQ(JoinPath("netmail\\", "1.msg"), "netmail\\1.msg");
  EXPECT_EQ(JoinPath("netmail/", "1.msg"), "netmail/1.msg");
  EXPECT_EQ(JoinPath("", "1.msg"), "1.msg");
}

// Creating a file only when none of that name exists is how a busy flag is
// taken; the disk in memory models it as the real one does.
TEST(Disk, CreateNewTakesANameOnlyOnce) {
  TempDir dir;
  dir.MakeDir("out");
  RealDisk real(dir.Path());
  MemoryDisk memory;
  memory.MakeDirectory("out");
  for (Disk* disk : std::initializer_list<Disk*>{&real, &memory}) {
    SCOPED_TRACE(disk == &real ? "real disk" : "disk in memory");
    EXPECT_TRUE(disk->CreateNew("out\\node.bsy"));
    EXPECT_EQ(disk->Probe("out\\\\node.bsy"), 0);
    EXPECT_FALSE(disk->CreateNew("out\\node.bsy"));
    EXPECT_FALSE(disk->CreateNew("OUT\\NODE.BSY"));  // the same name in another case
    EXPECT_FALSE(disk->CreateNew("out"));              // a directory is taken too
    char byte = 0;
    EXPECT_EQ(disk->OpenRead("out\\node.bsy")->Read(&byte, 1), 0u);  // empty
    disk->Remove("out\\node.bsy");
    EXPECT_TRUE(disk->CreateNew("OUT\\node.bsy"));
    try {
      disk->CreateNew("missing\\node.bsy");
      ADD_FAILURE() << "no error";
    } catch (const DosError& e) {
      EXPECT_EQ(e.Code, Code(DosCode::PathNotFound));
    }
  }
}

}  // namespace
}  // namespace zlx
