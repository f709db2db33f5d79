// Removing a directory through the disk seam, alike on the real disk and the
// in-memory one: an empty directory goes (any case of its name), one that
// holds a file or a directory stays with error 5, a missing one is 2 or 3.
#include <gtest/gtest.h>

#include "support/memory_disk.h"
#include "support/station.h"

namespace zlx {
namespace {

int Failure(Disk& disk, const std::string& path) {
  try {
    disk.RemoveDirectory(path);
  } catch (const DosError& e) {
    return e.Code;
  }
  return 0;
}

TEST(RemoveDirectory, OnlyAnEmptyDirectoryGoesOnBothDisks) {
  test::TempDir dir;
  RealDisk real(dir.Path());
  MemoryDisk memory;
  for (Disk* disk : std::vector<Disk*>{&real, &memory}) {
    SCOPED_TRACE(disk == &real ? "real disk" : "memory disk");
    disk->MakeDirectory("Site");
    disk->MakeDirectory("Full");
    OutFile(*disk, "Full\\index.html").Close();
    disk->MakeDirectory("Nest");
    disk->MakeDirectory("Nest\\inner");

    EXPECT_EQ(Failure(*disk, "SITE"), 0);
    EXPECT_FALSE(disk->IsDirectory("Site"));
    EXPECT_EQ(Failure(*disk, "Full"), Code(DosCode::AccessDenied));
    EXPECT_FALSE(FileMissing(*disk, "Full\\index.html"));
    EXPECT_EQ(Failure(*disk, "Nest"), Code(DosCode::AccessDenied));
    EXPECT_TRUE(disk->IsDirectory("Nest\\inner"));
    EXPECT_EQ(Failure(*disk, "gone"), Code(DosCode::FileNotFound));
    EXPECT_EQ(Failure(*disk, "gone\\deeper"), Code(DosCode::PathNotFound));
  }
}

}  // namespace
}  // namespace zlx
