// Writing a node's file list in the format the server reads: a code byte, the
// value and CR LF per line, written aside and renamed into place.
#pragma once

#include <string>
#include <vector>

#include "core/address.h"
#include "core/files.h"
#include "zanlist/areas.h"
#include "zanlist/codepage.h"

namespace zlx {

struct MagicName {
  std::string Name;
  std::string Description;
};

// What a list says about the node before its sections.
struct ListIdentity {
  char Os = 'L';
  std::string Header;
  NodeAddress Address;
  std::vector<NodeAddress> Akas;  // in the order given
  std::string SystemName;         // blanks are written as underscores, as the format wants
  std::string Phone;
  std::vector<MagicName> Magic;
};

// ListName + ".asf": the name the server files the node's list under.
std::string ListFileName(const NodeAddress& address);
// The temporary name the list is written under before it is renamed.
std::string ListTempName(const NodeAddress& address);

// Writes the list into dir, replacing an older one in one step; returns its
// path. The texts readers are shown (header, system name, magic and file
// descriptions, section names) are put into the code page; names a mailer
// must find on disk are written as they are.
std::string WriteFileList(Disk& disk, const std::string& dir, const ListIdentity& identity,
                          const std::vector<CataloguedArea>& areas, const CodePage& texts = {});

// The same list written as it is catalogued: the identity at once, then
// each section and its files as they come, so that no area is held whole.
// Until Commit the older list stays in place; a writer dropped uncommitted
// removes what it wrote.
class FileListWriter {
 public:
  FileListWriter(Disk& disk, const std::string& dir, const ListIdentity& identity, const CodePage& texts = {});
  void Section(const std::string& name);
  void File(const ListedFile& file);
  std::string Commit();  // returns the list's path

 private:
  std::string path_;
  AsideFile file_;
  const CodePage& texts_;
};

}  // namespace zlx
