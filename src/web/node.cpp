// Reading one list for the site through the search's list reader.
#include "web/node.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <sstream>

#include "core/text.h"
#include "service/search.h"

namespace zlx::web {

namespace {

class Collector : public ListItems {
 public:
  explicit Collector(WebNode& node) : node_(node) {}
  void Node(const NodeAddress& main, const std::vector<NodeAddress>& akas, const std::string& name,
            const std::string& phone) override {
    node_.Main = main;
    node_.Akas = akas;
    node_.Name = name;
    node_.Phone = phone;
  }
  void Magic(const std::string& name, const std::string& description) override {
    node_.Magic.push_back({name, description});
  }
  void Section(const std::string& name) override { node_.Sections.push_back({name, {}}); }
  void File(const std::string& name, const std::string& length, const std::string& date,
            const std::string& description) override {
    if (node_.Sections.empty()) node_.Sections.push_back({});  // the reader gives a section first
    node_.Sections.back().Files.push_back({name, length, date, description});
  }

 private:
  WebNode& node_;
};

// The one list, readable as a file at its own path; nothing else is there.
class HeldListDisk : public Disk {
 public:
  explicit HeldListDisk(const HeldList& list) : list_(list), key_(UpperCase(list.Path)) {}
  int Probe(const std::string& path) override { return Is(path) ? 0 : Code(DosCode::FileNotFound); }
  bool IsDirectory(const std::string&) override { return false; }
  std::unique_ptr<ReadHandle> OpenRead(const std::string& path) override {
    if (!Is(path)) throw DosError(Code(DosCode::FileNotFound), path);
    return std::make_unique<BytesRead>(list_.Bytes);
  }
  std::unique_ptr<WriteHandle> OpenWrite(const std::string& path, bool) override { throw Denied(path); }
  std::unique_ptr<WriteHandle> OpenNew(const std::string& path) override { throw Denied(path); }
  bool RenameNew(const std::string& from, const std::string&) override { throw Denied(from); }
  std::unique_ptr<FileLock> TryLock(const std::string& path) override { throw Denied(path); }
  void Remove(const std::string& path) override { throw Denied(path); }
  void Rename(const std::string& from, const std::string&) override { throw Denied(from); }
  void MakeDirectory(const std::string& path) override { throw Denied(path); }
  void RemoveDirectory(const std::string& path) override { throw Denied(path); }
  std::vector<std::string> ListFiles(const std::string&, const std::string&) override { return {}; }
  std::vector<DirectoryEntry> ScanDirectory(const std::string& dir) override { throw Denied(dir); }
  std::optional<DosDateTime> GetStamp(const std::string& path) override {
    return Is(path) ? list_.Stamp : std::nullopt;
  }
  void SetStamp(const std::string&, const DosDateTime&) override {}

 private:
  class BytesRead : public ReadHandle {
   public:
    explicit BytesRead(const std::string& bytes) : bytes_(bytes) {}
    std::size_t Read(char* buffer, std::size_t n) override {
      const std::size_t got = std::min(n, bytes_.size() - at_);
      std::memcpy(buffer, bytes_.data() + at_, got);
      at_ += got;
      return got;
    }

   private:
    const std::string& bytes_;
    std::size_t at_ = 0;
  };
  bool Is(const std::string& path) const { return UpperCase(path) == key_; }
  static DosError Denied(const std::string& path) { return DosError(Code(DosCode::AccessDenied), path); }
  const HeldList& list_;
  std::string key_;
};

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

WebNode ReadWebNode(const HeldList& list, const ServerConfig& config, const Clock& clock) {
  HeldListDisk disk(list);
  std::ostringstream console;
  Run run(disk, clock, console);
  run.config = config;
  WebNode node;
  node.ListName = list.ListName;
  node.Listing = ReadNodeListing(run, list.ListName, config.SystemAddress.Zone);
  Collector collector(node);
  ReadListItems(disk, list.Path, list.ListName, collector);
  return node;
}

std::string ShownName(const std::string& name) {
  std::string shown = name;
  std::replace(shown.begin(), shown.end(), '_', ' ');
  return shown;
}

std::string ShownDate(const std::string& date) { return ListDateText(date); }

}  // namespace zlx::web
