// Tests of the file-list catalogue: which files count as lists and their order.
#include "filelists/catalogue.h"

#include <gtest/gtest.h>

#include "support/station.h"

namespace zlx::test {
namespace {

TEST(BuildFileListCatalogue, SortsTheListsByNameWhateverTheDirectoryOrder) {
  TempDir dir;
  for (const char* name : {"0200F005.ASF", "0106902A.ASF", "00010001.ASF", "0106902b.asf"})
    dir.Write(std::string("lists/") + name, "x");
  RealDisk disk(dir.Path());
  EXPECT_EQ(BuildFileListCatalogue(disk, "lists"),
            (FileListCatalogue{"00010001", "0106902A", "0106902b", "0200F005"}));
}

// A list's name is a node's eight-character list name and .asf, in either
// case (2:5020/1001's is 02J9C3E9); any other name ending in .asf (checked
// once on its first eight characters only) is handed back apart, and so is
// a second name of one node, in another case or another spelling.
TEST(ScanFileLists, TakesOnlyANodesListNameAndAsf) {
  TempDir dir;
  for (const char* name : {"010EA005.asf", "010EA005 second copy.asf", "010EA005.v2.asf", "010ea005.ASF",
                           "0118C01.asf", "0118C0111.asf", "02J9C3E9.asf", "01-8C011.asf", "0118c011.Asf",
                           "0G18C011.asf", "0118C0G1.asf", "index.asf", "\x01TOPT_7.asf"})
    dir.Write(std::string("lists/") + name, "x");
  RealDisk disk(dir.Path());
  const FileListScan scan = ScanFileLists(disk, "lists");
  EXPECT_EQ(scan.Lists, (FileListCatalogue{"010EA005", "0118c011", "02J9C3E9"}));
  EXPECT_EQ(scan.Strays, (std::vector<std::string>{"\x01TOPT_7.asf", "01-8C011.asf", "010EA005 second copy.asf",
                                                   "010EA005.v2.asf", "010ea005.ASF", "0118C01.asf", "0118C0111.asf",
                                                   "0118C0G1.asf", "0G18C011.asf", "index.asf"}));
  EXPECT_EQ(BuildFileListCatalogue(disk, "lists"), scan.Lists);
}

TEST(BuildFileListCatalogue, TakesOnlyOrdinaryVisibleAsfFiles) {
  TempDir dir;
  dir.Write("lists/0118C011.asf", "x");
  dir.Write("lists/0118C012.bad", "x");
  dir.Write("lists/0118C013.asf.bak", "x");
  dir.Write("lists/.0118C014.asf", "x");       // hidden on this system
  dir.MakeDir("lists/0118C015.asf");           // a directory named like a list
  dir.Write("lists/0118C016.old.asf", "x");    // would be served as 0118C016.asf
  dir.Write("lists/0118\\017.asf", "x");        // "\" would be read as a separator
  RealDisk disk(dir.Path());
  EXPECT_EQ(BuildFileListCatalogue(disk, "lists"), FileListCatalogue{"0118C011"});
}

TEST(BuildFileListCatalogue, EmptyForAnEmptyOrMissingDirectory) {
  TempDir dir;
  dir.MakeDir("empty");
  dir.Write("empty/readme.txt", "x");
  RealDisk disk(dir.Path());
  EXPECT_TRUE(BuildFileListCatalogue(disk, "empty").empty());
  EXPECT_TRUE(BuildFileListCatalogue(disk, "missing").empty());
  EXPECT_TRUE(BuildFileListCatalogue(disk, "missing\\deeper").empty());
}

TEST(BuildFileListCatalogue, ADirectoryWithATrailingBackslashWorksTheSame) {
  TempDir dir;
  dir.Write("lists/0118C011.asf", "x");
  RealDisk disk(dir.Path());
  EXPECT_EQ(BuildFileListCatalogue(disk, "lists\\"), FileListCatalogue{"0118C011"});
}

}  // namespace
}  // namespace zlx::test
