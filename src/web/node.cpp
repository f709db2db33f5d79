// Reading one list for the site in place, by the search's line rules.
#include "web/node.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "core/bytescan.h"
#include "core/dates.h"
#include "core/text.h"
#include "filelists/format.h"

namespace zlx::web {

namespace {

// Reads a list held in memory exactly as ListReader reads it from the disk
// (codes, values of at most 255 bytes, line ends, the end of the list at a
// Ctrl-Z or the last byte), handing out views into the bytes instead of copies.
class HeldListReader {
 public:
  explicit HeldListReader(std::string_view bytes)
      : at_(bytes.data()), end_(bytes.data() + bytes.size()) {}
  int ReadCode() {
    const int c = Peek();
    if (!ended_) ++at_;
    return c;
  }
  // The value and the line's end; special is set when a byte of the whole
  // value (kept or not) is special.
  std::string_view ReadRest(bool& special) {
    if (ended_) return {};
    const char* from = at_;
    at_ = valueEnd_(from, end_, special);
    const std::string_view value(from, std::min(static_cast<std::size_t>(at_ - from), kMaxListValue));
    if (at_ == end_ || static_cast<unsigned char>(*at_) == kEndOfList) {
      ended_ = true;
    } else {
      ++at_;  // the CR
      if (Peek() == '\n') ++at_;
    }
    return value;
  }
  std::string_view ReadRest() {
    bool special = false;
    return ReadRest(special);
  }

 private:
  int Peek() {
    if (ended_) return kEndOfList;
    if (at_ == end_ || static_cast<unsigned char>(*at_) == kEndOfList) {
      ended_ = true;
      return kEndOfList;
    }
    return static_cast<unsigned char>(*at_);
  }

  const char* at_;
  const char* end_;
  bool ended_ = false;
  const ValueEndFinder valueEnd_;
};

// What the search's plain reader (ReadListItems, in the test kit) hands over,
// in its order and with its rules (node_test holds the two together), into
// the node.
void ReadItems(std::string_view bytes, const std::string& listName, WebNode& node) {
  HeldListReader r(bytes);
  r.ReadCode();
  r.ReadRest();
  r.ReadCode();
  r.ReadRest();
  int code = r.ReadCode();
  node.Main = ListNameToAddress(listName);
  if (code == LineAddress) {
    node.Main = ParseAddress(r.ReadRest());
    code = r.ReadCode();
  }
  // An AKA that is the main address again is no second address: it is
  // neither shown nor counted.
  while (code == LineAka) {
    const NodeAddress aka = ParseAddress(r.ReadRest());
    if (!(aka == node.Main)) node.Akas.push_back(aka);
    code = r.ReadCode();
  }
  std::reverse(node.Akas.begin(), node.Akas.end());  // the last line first
  if (code == LineName) {
    node.Name = r.ReadRest();
    code = r.ReadCode();
  }
  if (code == LinePhone) {
    node.Phone = r.ReadRest();
    code = r.ReadCode();
  }
  // Once the magic filenames start, every line up to the first section is
  // taken as one, whatever its code.
  if (code == LineMagicName) {
    do {
      MagicName magic{std::string(r.ReadRest()), {}};
      code = r.ReadCode();
      if (code == LineMagicDescription) {
        magic.Description = r.ReadRest();
        code = r.ReadCode();
      }
      node.Magic.push_back(std::move(magic));
    } while (code != LineSection && code != kEndOfList);
  }
  if (code != LineSection) return;
  node.Sections.push_back({std::string(r.ReadRest()), {}});
  std::vector<ListedFile>* files = &node.Sections.back().Files;
  for (code = r.ReadCode(); code != kEndOfList; code = r.ReadCode()) {
    if (code == LineSection) {
      node.Sections.push_back({std::string(r.ReadRest()), {}});
      files = &node.Sections.back().Files;
    } else if (code == LineFileName) {
      bool special = false;
      ListedFile& f = files->emplace_back();
      f.Name = r.ReadRest(special);
      r.ReadCode();
      f.Length = r.ReadRest(special);
      r.ReadCode();
      f.Date = r.ReadRest(special);
      r.ReadCode();
      f.Description = r.ReadRest(special);
      f.Plain = !special;
    }
    // Any other byte is passed over by itself.
  }
}

}  // namespace

long WebNode::FileCount() const {
  long count = 0;
  for (const ListedSection& s : Sections) count += static_cast<long>(s.Files.size());
  return count;
}

std::string WebNode::PageName() const {
  std::string name = ListName;
  std::transform(name.begin(), name.end(), name.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  // A list's file name may be as long as the file system allows, and the
  // page's prefix and extension would then make a name it refuses: a long
  // name keeps its head and is told apart by a hash of the whole.
  if (name.size() > kMostPageNameBytes) {
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (unsigned char c : ListName) hash = (hash ^ c) * 1099511628211ull;
    static const char kHex[] = "0123456789abcdef";
    name.resize(kMostPageNameBytes - 17);
    name += '-';
    for (int shift = 60; shift >= 0; shift -= 4) name += kHex[hash >> shift & 15];
  }
  return "node-" + name + ".html";
}

std::string WebNode::PageHref() const {
  static const char kHex[] = "0123456789ABCDEF";
  std::string href = "./";
  for (char ch : PageName()) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) || c == '.' || c == '-' || c == '_' || c == '~') {
      href += ch;
    } else {
      href += '%';
      href += kHex[c >> 4];
      href += kHex[c & 15];
    }
  }
  return href;
}

HeldList LoadList(Disk& disk, const ServerConfig& config, const std::string& listName, std::string buffer,
                  std::size_t expected) {
  HeldList list{listName, JoinPath(config.FileListPath, listName + ".asf"), std::move(buffer), {}};
  std::unique_ptr<ReadHandle> in = disk.OpenRead(list.Path);
  // Read in growing pieces straight into the string: no copy, little zeroing.
  std::size_t have = 0;
  // Room for the whole list and one byte, so that the read that finds its
  // end needs no more; within the buffer's memory when it has enough.
  list.Bytes.resize(std::max<std::size_t>(expected + 1, 1 << 16));
  for (;;) {
    if (have == list.Bytes.size()) list.Bytes.resize(list.Bytes.size() * 2);
    const std::size_t got = in->Read(list.Bytes.data() + have, list.Bytes.size() - have);
    if (got == 0) break;
    have += got;
  }
  list.Bytes.resize(have);
  list.Stamp = disk.GetStamp(list.Path);
  return list;
}

WebNode ReadWebNode(const HeldList& list, const ServerConfig& config) {
  WebNode node;
  node.ListName = list.ListName;
  ListReader reader(list.Bytes);
  node.Listing = ReadNodeListing(reader, list.ListName, list.Stamp ? FileDateText(*list.Stamp) : std::string(),
                                 config.SystemAddress.Zone);
  ReadItems(list.Bytes, list.ListName, node);
  node.Listing.AkaCount = static_cast<long>(node.Akas.size());
  return node;
}

std::string ShownName(const std::string& name) {
  std::string shown = name;
  std::replace(shown.begin(), shown.end(), '_', ' ');
  return shown;
}

std::string ShownDate(const std::string& date) {
  std::string shown;
  AppendShownDate(shown, date);
  return shown;
}

// A reader of a web page expects the ISO form the footer uses; the century
// is windowed as everywhere else (00 to 79 are 20xx). A date that is no six
// digits is shown as the netmail replies show it, so nothing is hidden.
void AppendShownDate(std::string& out, std::string_view date) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (date.size() == 6 && std::all_of(date.begin(), date.end(), digit)) {
    const bool twentieth = date[0] >= '8';
    const char shown[10] = {twentieth ? '1' : '2', twentieth ? '9' : '0', date[0], date[1], '-',
                            date[2], date[3], '-', date[4], date[5]};
    out.append(shown, sizeof shown);
    return;
  }
  AppendListDateText(out, date);
}

}  // namespace zlx::web
