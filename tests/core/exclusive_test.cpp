// Creating and renaming without replacing, and the station lock, on the real
// disk and on the in-memory one alike: another program's file of the same
// name (in any case) is never touched, and a lock never outlives its holder.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "core/files.h"
#include "core/posix_disk.h"
#include "support/memory_disk.h"
#include "support/temp_dir.h"

namespace zlx {
namespace {

using test::TempDir;

// One disk under test with a way to put a file in place behind its back, as
// another program would, and to read a file back.
struct DiskUnderTest {
  const char* name;
  std::function<std::unique_ptr<Disk>(const TempDir&)> make;
};

void Put(Disk& disk, const std::string& path, const std::string& bytes) {
  OutFile out(disk, path);
  out.Write(bytes);
  out.Close();
}

std::string Get(Disk& disk, const std::string& path) {
  InFile in(disk, path);
  return in.ReadBytes(1 << 20);
}

const DiskUnderTest kDisks[] = {
    {"real", [](const TempDir& dir) { return std::make_unique<RealDisk>(dir.Path()); }},
    {"memory", [](const TempDir&) { return std::make_unique<MemoryDisk>(); }},
};

class ExclusiveTest : public ::testing::TestWithParam<DiskUnderTest> {};

TEST_P(ExclusiveTest, OpenNewLeavesAFileOfThatNameAlone) {
  TempDir dir;
  auto disk = GetParam().make(dir);
  disk->MakeDirectory("out");
  Put(*disk, "out\\0069002A.FLO", "^/files/a.zip\r\n");
  for (const char* name : {"out\\0069002a.flo", "OUT\\0069002A.FLO"}) {
    EXPECT_EQ(disk->OpenNew(name), nullptr) << name;
    EXPECT_EQ(Get(*disk, "out\\0069002a.flo"), "^/files/a.zip\r\n") << name;
  }
  auto fresh = disk->OpenNew("out\\0069002b.flo");
  ASSERT_NE(fresh, nullptr);
  OutFile(std::move(fresh)).Close();
  EXPECT_EQ(disk->Probe("out\\0069002b.flo"), 0);
  EXPECT_EQ(disk->ListFiles("out", "flo").size(), 2u);
}

TEST_P(ExclusiveTest, RenameNewNeverReplaces) {
  TempDir dir;
  auto disk = GetParam().make(dir);
  disk->MakeDirectory("netmail");
  Put(*disk, "netmail\\7.MSG", "the tosser's");
  Put(*disk, "netmail\\7.$$$", "ours");
  for (const char* target : {"netmail\\7.msg", "NETMAIL\\7.MSG"}) {
    EXPECT_FALSE(disk->RenameNew("netmail\\7.$$$", target)) << target;
    EXPECT_EQ(Get(*disk, "netmail\\7.msg"), "the tosser's") << target;
    EXPECT_EQ(Get(*disk, "netmail\\7.$$$"), "ours") << target;
  }
  EXPECT_TRUE(disk->RenameNew("netmail\\7.$$$", "netmail\\8.msg"));
  EXPECT_EQ(Get(*disk, "netmail\\8.msg"), "ours");
  EXPECT_EQ(disk->Probe("netmail\\7.$$$"), Code(DosCode::FileNotFound));
  try {
    disk->RenameNew("netmail\\9.$$$", "netmail\\9.msg");
    ADD_FAILURE() << "renamed a missing file";
  } catch (const DosError& e) {
    EXPECT_EQ(e.Code, Code(DosCode::FileNotFound));
  }
}

TEST_P(ExclusiveTest, OneLockHolderAtATime) {
  TempDir dir;
  auto disk = GetParam().make(dir);
  auto first = disk->TryLock("zandrlox.lck");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(disk->Probe("zandrlox.lck"), 0);
  EXPECT_EQ(disk->TryLock("ZANDRLOX.LCK"), nullptr);
  first.reset();
  EXPECT_NE(disk->TryLock("zandrlox.lck"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Disks, ExclusiveTest, ::testing::ValuesIn(kDisks),
                         [](const auto& info) { return std::string(info.param.name); });

// The lock of a process that dies, however it dies, is free at once: a
// station is never left locked by a run that is gone.
TEST(RealDisk, ALockDiesWithItsProcess) {
  TempDir dir;
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  if (child == 0) {
    RealDisk disk(dir.Path());
    auto lock = disk.TryLock("zandrlox.lck");
    char c = lock ? 'y' : 'n';
    if (write(ready[1], &c, 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  close(ready[1]);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  ASSERT_EQ(c, 'y');
  RealDisk disk(dir.Path());
  EXPECT_EQ(disk.TryLock("zandrlox.lck"), nullptr);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_NE(disk.TryLock("zandrlox.lck"), nullptr);
}

TEST(RealDisk, ALockFileThatCannotBeMadeIsADosError) {
  TempDir dir;
  RealDisk disk(dir.Path());
  try {
    disk.TryLock("missing\\zandrlox.lck");
    ADD_FAILURE() << "locked in a missing directory";
  } catch (const DosError& e) {
    EXPECT_EQ(e.Code, Code(DosCode::PathNotFound));
  }
}

}  // namespace
}  // namespace zlx
