// Reading one list for the site through the search's list reader.
#include "web/node.h"

#include <algorithm>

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
  return name + ".html";
}

WebNode ReadWebNode(Run& run, const std::string& listName) {
  WebNode node;
  node.ListName = listName;
  node.Listing = ReadNodeListing(run, listName, run.config.SystemAddress.Zone);
  Collector collector(node);
  ReadListItems(run.disk, JoinPath(run.config.FileListPath, listName + ".asf"), listName, collector);
  return node;
}

std::string ShownName(const std::string& name) {
  std::string shown = name;
  std::replace(shown.begin(), shown.end(), '_', ' ');
  return shown;
}

std::string ShownDate(const std::string& date) { return ListDateText(date); }

}  // namespace zlx::web
