// The directory scan of the disk seam: every entry with its kind, length and
// date in one pass, alike on the real disk and on the in-memory one.
#include <algorithm>

#include <gtest/gtest.h>

#include "support/memory_disk.h"
#include "support/station.h"

namespace zlx {
namespace {

// Runs the same directory scan on the real disk and on the one in memory and expects equal
// results. Entries are copied into a comparable form and sorted by name, so that neither the order
// of a scan nor the details of a directory entry can make the disks differ. A scan of a missing
// directory has to throw on both.
struct Seen {
  std::string Name;
  EntryKind Kind;
  std::uint64_t Size;
  DosDateTime Stamp;
  bool operator==(const Seen&) const = default;
};

// GoogleTest finds this by its name and signature and prints entries with it when a comparison
// fails; the date is not printed.
void PrintTo(const Seen& s, std::ostream* os) { *os << s.Name << " kind " << static_cast<int>(s.Kind) << " " << s.Size; }

// Length and date count for files only; for other kinds they are set to zero, since a real
// directory has values of its own there.
std::vector<Seen> Sorted(const std::vector<DirectoryEntry>& entries) {
  std::vector<Seen> seen;
  for (const DirectoryEntry& e : entries)
    seen.push_back({e.Name, e.Kind, e.Kind == EntryKind::File ? e.Size : 0,
                    e.Kind == EntryKind::File ? e.Stamp : DosDateTime{}});
  std::sort(seen.begin(), seen.end(), [](const Seen& a, const Seen& b) { return a.Name < b.Name; });
  return seen;
}

TEST(ScanDirectory, EveryEntryWithKindLengthAndDateOnBothDisks) {
  const DosDateTime date{1993, 3, 5, 23, 59, 58};
  test::TempDir dir;
  RealDisk real(dir.Path());
  MemoryDisk memory;
  for (Disk* disk : std::vector<Disk*>{&real, &memory}) {
    disk->MakeDirectory("Area");
    disk->MakeDirectory("Area\\SUB");
    OutFile out(*disk, "Area\\Pkz204g.exe");
    out.Write("12345");
    out.Close();
    // The date is set after Close, because writing would give the file a new one.
    disk->SetStamp("Area\\Pkz204g.exe", date);
    OutFile(*disk, "area/.hidden").Close();
    disk->SetStamp("area/.hidden", date);
  }
  // In byte order, as Sorted leaves them: the dot comes before capital letters.
  const std::vector<Seen> expected{{".hidden", EntryKind::File, 0, date},
                                   {"Pkz204g.exe", EntryKind::File, 5, date},
                                   {"SUB", EntryKind::Directory, 0, {}}};
  EXPECT_EQ(Sorted(real.ScanDirectory("AREA")), expected);
  EXPECT_EQ(Sorted(memory.ScanDirectory("AREA")), expected);
}

TEST(ScanDirectory, AMissingDirectoryIsPathNotFound) {
  test::TempDir dir;
  RealDisk real(dir.Path());
  MemoryDisk memory;
  for (Disk* disk : std::vector<Disk*>{&real, &memory}) {
    try {
      disk->ScanDirectory("nowhere");
      ADD_FAILURE() << "no error";
    } catch (const DosError& e) {
      EXPECT_EQ(e.Code, Code(DosCode::PathNotFound));
    }
  }
}

}  // namespace
}  // namespace zlx
