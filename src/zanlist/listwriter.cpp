// The list writer. Every value is made safe for the format here: cut at 255
// bytes, and no control byte inside it (a CR would end the line early, a
// Ctrl-Z the list, a NUL the reply message a description is copied into).
#include "zanlist/listwriter.h"

#include <algorithm>

#include "core/text.h"
#include "filelists/format.h"
#include "zanlist/paths.h"

namespace zlx {

namespace {

std::string Clean(std::string value) {
  for (char& c : value)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
  return Cut(std::move(value));
}

std::string Underscored(std::string value) {
  std::replace(value.begin(), value.end(), ' ', '_');
  return value;
}

void WriteLine(OutFile& out, ListLineCode code, const std::string& value) {
  out.Put(static_cast<char>(code));
  out.Line(Clean(value));
}

void WriteIdentity(OutFile& out, const ListIdentity& id, const CodePage& texts) {
  WriteLine(out, LineOs, std::string(1, id.Os));
  WriteLine(out, LineHeader, texts.Convert(id.Header));
  WriteLine(out, LineAddress, NodeText(id.Address));
  for (const NodeAddress& aka : id.Akas) WriteLine(out, LineAka, AddressText(aka));
  WriteLine(out, LineName, Underscored(texts.Convert(id.SystemName)));
  WriteLine(out, LinePhone, id.Phone);
  for (const MagicName& magic : id.Magic) {
    WriteLine(out, LineMagicName, magic.Name);
    WriteLine(out, LineMagicDescription, texts.Convert(magic.Description));
  }
}

// Section names are shown as written by the server and the web pages, so
// their blanks stay blanks (only the system name reads underscores as blanks).
void WriteSection(OutFile& out, const std::string& name, const CodePage& texts) {
  WriteLine(out, LineSection, texts.Convert(name));
}

void WriteFile(OutFile& out, const ListedFile& file, const CodePage& texts) {
  WriteLine(out, LineFileName, file.Name);
  WriteLine(out, LineFileLength, std::to_string(file.Length));
  WriteLine(out, LineFileDate, file.Date);
  WriteLine(out, LineDescription, texts.Convert(file.Description));
}

}  // namespace

std::string ListFileName(const NodeAddress& address) { return MakeListName(address) + ".asf"; }
std::string ListTempName(const NodeAddress& address) { return MakeListName(address) + ".$$$"; }

FileListWriter::FileListWriter(Disk& disk, const std::string& dir, const ListIdentity& identity,
                               const CodePage& texts)
    : path_(JoinSysopPath(dir, ListFileName(identity.Address))),
      file_(disk, path_, JoinSysopPath(dir, ListTempName(identity.Address))),
      texts_(texts) {
  WriteIdentity(file_.Out(), identity, texts_);
}

void FileListWriter::Section(const std::string& name) { WriteSection(file_.Out(), name, texts_); }
void FileListWriter::File(const ListedFile& file) { WriteFile(file_.Out(), file, texts_); }

std::string FileListWriter::Commit() {
  file_.Commit();
  return path_;
}

std::string WriteFileList(Disk& disk, const std::string& dir, const ListIdentity& identity,
                          const std::vector<CataloguedArea>& areas, const CodePage& texts) {
  FileListWriter list(disk, dir, identity, texts);
  for (const CataloguedArea& area : areas) {
    list.Section(area.Section);
    for (const ListedFile& file : area.Files) list.File(file);
  }
  return list.Commit();
}

}  // namespace zlx
