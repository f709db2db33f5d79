// The in-memory disk keeps the same DOS semantics as the real one.
#include "support/memory_disk.h"

#include <gtest/gtest.h>

#include "core/files.h"
#include "support/faulty_disk.h"

namespace zlx {
namespace {

// Pins the behaviour of the in-memory disk in small scenarios, each on a fresh disk. They mix case
// and separators on purpose, so that they pass only if paths are normalised on the way in.
// Expected failures are checked by their DOS code, either by catching DosError or through
// test::CodeOf. The last scenario also wraps the disk in a fault-injecting one.
TEST(MemoryDisk, CaseBlindNamesAndDosCodes) {
  MemoryDisk disk;
  disk.MakeDirectory("netmail");
  disk.Put("netmail/1.MSG", "one");
  EXPECT_EQ(disk.Probe("NETMAIL\\1.msg"), 0);
  EXPECT_EQ(disk.Probe("netmail\\2.msg"), Code(DosCode::FileNotFound));
  EXPECT_EQ(disk.Probe("nowhere\\2.msg"), Code(DosCode::PathNotFound));
  EXPECT_TRUE(disk.IsDirectory("Netmail"));
  EXPECT_FALSE(disk.IsDirectory("netmail\\1.msg"));
  // The extension is matched without regard to case, but the name comes back as Put was given it.
  EXPECT_EQ(disk.ListFiles("netmail", "msg"), std::vector<std::string>{"1.MSG"});

  {
    OutFile out(disk, "netmail\\1.msg");  // replaces the file of the other case
    out.Write("new");
    out.Close();
  }
  EXPECT_EQ(disk.Get("netmail/1.msg"), "new");
  // A single entry shows that the write above reused the file instead of adding a second one.
  EXPECT_EQ(disk.ListFiles("netmail", "MSG").size(), 1u);

  try {
    // The constructor itself has to throw; the next line is reached only if it did not.
    OutFile out(disk, "missing\\x.msg");
    ADD_FAILURE() << "created a file in a missing directory";
  } catch (const DosError& e) {
    EXPECT_EQ(e.Code, Code(DosCode::PathNotFound));
  }
  try {
    disk.Remove("netmail\\9.msg");
    ADD_FAILURE() << "removed a missing file";
  } catch (const DosError& e) {
    EXPECT_EQ(e.Code, Code(DosCode::FileNotFound));
  }
}

// A view holds the bytes as they were, whatever happens to the file later.
TEST(MemoryDisk, ViewFileKeepsTheBytesItWasGiven) {
  MemoryDisk disk;
  disk.MakeDirectory("netfiles");
  disk.Put("netfiles/0118C011.asf", "list");
  std::unique_ptr<FileView> view = zlx::ViewFile(disk, "NETFILES\\0118c011.ASF");
  disk.Put("netfiles/0118C011.asf", "changed");
  disk.Remove("netfiles\\0118C011.asf");
  EXPECT_EQ(view->Bytes(), "list");
  for (const char* path : {"netfiles\\0118C011.asf", "nodir\\x.asf", "netfiles"}) {
    try {
      zlx::ViewFile(disk, path);
      ADD_FAILURE() << path;
    } catch (const DosError& e) {
      try {
        disk.OpenRead(path);
      } catch (const DosError& read) {
        EXPECT_EQ(e.Code, read.Code) << path;
      }
    }
  }
}

TEST(MemoryDisk, RenameReplacesAndStampsTravel) {
  MemoryDisk disk;
  disk.Put("a.tmp", "fresh");
  // "A.AKA" and the later target "a.aka" are one file to the disk, so the rename has to replace
  // it.
  disk.Put("A.AKA", "old");
  disk.SetStamp("a.tmp", DosDateTime{2025, 11, 3, 1, 2, 3});
  disk.Rename("a.tmp", "a.aka");
  EXPECT_FALSE(disk.Has("a.tmp"));
  EXPECT_EQ(disk.Get("a.aka"), "fresh");
  // 3 November 2025 reads as "251103", the stamp set on a.tmp before the rename.
  EXPECT_EQ(FileDateText(disk, "a.aka"), "251103");
}

// A copy between handles goes through a buffer, from where the file read
// stands, and stops where it ends; through the fault-injecting disk it fails
// on demand and otherwise copies as the disk beneath does.
TEST(MemoryDisk, AppendFromCopiesTheNextBytes) {
  MemoryDisk disk;
  disk.Put("old/catalogue.json", "skip[kept piece]rest");
  disk.MakeDirectory("new");
  auto in = disk.OpenRead("old/catalogue.json");
  char skipped[5];
  ASSERT_EQ(in->Read(skipped, 5), 5u);
  auto out = disk.OpenWrite("new/catalogue.json", false);
  out->Write("{", 1);
  EXPECT_EQ(zlx::AppendFrom(disk, *in, 11, *out), 11u);
  EXPECT_EQ(zlx::AppendFrom(disk, *in, 100, *out), 4u) << "the file read from ends first";
  out->Close();
  EXPECT_EQ(disk.Get("new/catalogue.json"), "{kept piece]rest");

  test::FaultyDisk faulty(disk);
  auto again = faulty.OpenRead("old/catalogue.json");
  auto copy = faulty.OpenWrite("new/copy.json", false);
  faulty.FailOn(test::FaultyDisk::kCopy, "copy.json", Code(DosCode::DiskFull));
  EXPECT_EQ(test::CodeOf([&] { zlx::AppendFrom(faulty, *again, 4, *copy); }), Code(DosCode::DiskFull));
  EXPECT_EQ(zlx::AppendFrom(faulty, *again, 4, *copy), 4u);
  copy->Close();
  EXPECT_EQ(disk.Get("new/copy.json"), "skip");
}

}  // namespace
}  // namespace zlx
