// Tests of the file-list catalogue: which files count as lists, their order,
// and the addresses their names stand for.
#include "filelists/catalogue.h"

#include <gtest/gtest.h>

#include "support/fixture.h"

namespace zlx::test {
namespace {

TEST(BuildFileListCatalogue, SortsTheListsByNameWhateverTheDirectoryOrder) {
  TempDir dir;
  for (const char* name : {"0200F005.ASF", "0106902A.ASF", "00010001.ASF", "0106902.asf", "0106902B.asf"})
    dir.Write(std::string("lists/") + name, "x");
  RealDisk disk(dir.Path());
  EXPECT_EQ(BuildFileListCatalogue(disk, "lists"),
            (FileListCatalogue{"00010001", "0106902", "0106902A", "0106902B", "0200F005"}));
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

TEST(ListNameToAddress, DecodesZoneNetAndNode) {
  const std::pair<const char*, const char*> cases[] = {
      {"0106902A", "1:105/42"}, {"02118064", "2:280/100"}, {"0106902a", "1:105/42"},
      {"0118C011", "1:396/17"}, {"010EA005", "1:234/5"},   {"FFFFFFFF", "255:4095/4095"},
      {"0106", "1:6/0"},        {"", "0:0/0"}};
  for (auto [name, address] : cases) EXPECT_EQ(AddressText(ListNameToAddress(name)), address) << name;
}

TEST(HexTextValue, ReadsAnyCaseAndRejectsNothing) {
  const std::pair<const char*, int> cases[] = {
      {"", 0}, {"0", 0}, {"9", 9}, {"A", 10}, {"f", 15}, {"1F", 31}, {"G", 16}, {"7FFF", 32767},
      {"\xC8", 200 - 48 - 7}};  // a byte above 127 by its code, as any other
  for (auto [text, value] : cases) EXPECT_EQ(HexTextValue(text), value) << text;
}

}  // namespace
}  // namespace zlx::test
