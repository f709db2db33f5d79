// The plain search walk: every catalogued list is read line by line and each
// magic filename and file entry is tested against all search commands with
// one substring search per term and text. It is the reference the fast pass
// is checked against, in the tests, the fuzzers and the benchmarks, and it
// states the matching rules in their plainest form.
#include "reference/plain_search.h"

#include <algorithm>

#include "core/text.h"
#include "filelists/format.h"
#include "service/search/results.h"
#include "service/search/rules.h"

namespace zlx {

namespace {

// Where term first occurs in text. The empty term occurs at the start of
// every text that is not empty, and nowhere in an empty one.
std::size_t FirstOccurrence(const std::string& term, const std::string& text) {
  if (text.empty()) return std::string::npos;
  return text.find(term);
}

bool Contains(const std::string& term, const std::string& text) {
  return FirstOccurrence(term, text) != std::string::npos;
}

}  // namespace

bool IsWordMatch(const std::string& term, const std::string& text) {
  std::size_t at = FirstOccurrence(term, text);
  if (at == std::string::npos) return false;
  if (at > 0 && !IsWordSeparator(text[at - 1])) return false;
  std::size_t end = at + term.size();
  if (end < text.size() && !IsWordSeparator(text[end])) return false;
  return true;
}

namespace {

std::string BlanksForUnderscores(std::string text) {
  std::replace(text.begin(), text.end(), '_', ' ');
  return text;
}

// The plain test of one magic filename or file entry against every group of
// commands: one substring search per term and text.
void TestItem(SearchResults& results, const std::string& name, const std::string& description,
              const ListItem& item) {
  for (const TermGroup& g : results.Groups()) {
    bool inName = (!g.Prog.empty() || !g.Key.empty()) && Contains(g.Term, name);
    bool inDescription = (!g.What.empty() || !g.Key.empty()) && Contains(g.Term, description);
    bool wordMatch = !g.Keyword.empty() && IsWordMatch(g.Term, description);
    results.GroupHits(g, inName, inDescription, wordMatch, item);
  }
}

// Feeds the plain walk what a list holds, in the order the search reads it.
class PlainItems : public ListItems {
 public:
  PlainItems(SearchResults& results, int16_t requesterZone) : results_(results), zone_(requesterZone) {}
  void Node(const NodeAddress& main, const std::vector<NodeAddress>& akas, const std::string& name,
            const std::string& phone) override {
    const NodeAddress shown = AddressInZone(akas, main, zone_);
    magicSection_ = results_.StartList(NodeHeading(BlanksForUnderscores(name), AddressText(shown), phone));
  }
  // Magic filenames are tested as the node wrote them.
  void Magic(const std::string& name, const std::string& description) override {
    TestItem(results_, name, description, ListItem{true, magicSection_, {}, name, {}, {}, description});
  }
  void Section(const std::string& name) override {
    sectionName_ = name;
    section_ = results_.NewSection();
  }
  // File entries are tested upper-cased and shown as written.
  void File(const std::string& name, const std::string& length, const std::string& date,
            const std::string& description) override {
    TestItem(results_, UpperCase(name), UpperCase(description),
             ListItem{false, section_, sectionName_, name, length, date, description});
  }

 private:
  SearchResults& results_;
  int16_t zone_;
  long magicSection_ = 0, section_ = 0;
  std::string sectionName_;
};

}  // namespace

void RunPlainSearchPass(Run& run, const InboundRequest& request, const FileListCatalogue& catalogue,
                        ResultHold* hold) {
  SearchResults results(run, request.SearchList, hold);
  for (const std::string& listName : catalogue) {
    std::string path = JoinPath(run.config.FileListPath, listName + ".asf");
    run.Say("Scanning " + path);
    PlainItems items(results, request.OrigAddress.Zone);
    ReadListItems(run.disk, path, listName, items);
  }
  results.Finish();
}

// Reads one list in the order its cataloguer writes it, skipping what the
// search does not need. A missing line leaves its value empty; a list whose
// lines after the telephone are neither magic filenames nor a section
// contributes no hits.
void ReadListItems(Disk& disk, const std::string& path, const std::string& listName, ListItems& items) {
  ListReader r(disk, path);
  r.ReadCode();
  r.NextLine();
  r.ReadCode();
  r.NextLine();
  int code = r.ReadCode();
  NodeAddress main = ListNameToAddress(listName);
  if (code == LineAddress) {
    main = ParseAddress(r.ReadRest());
    code = r.ReadCode();
  }
  std::vector<NodeAddress> akas;  // newest line first
  while (code == LineAka) {
    akas.push_back(ParseAddress(r.ReadRest()));
    code = r.ReadCode();
  }
  std::reverse(akas.begin(), akas.end());
  std::string name, phone;
  if (code == LineName) {
    name = r.ReadRest();
    code = r.ReadCode();
  }
  if (code == LinePhone) {
    phone = r.ReadRest();
    code = r.ReadCode();
  }
  items.Node(main, akas, name, phone);

  // Once the magic filenames start, every line up to the first section is
  // taken as one, whatever its code.
  if (code == LineMagicName) {
    do {
      std::string magic = r.ReadRest();
      std::string description;
      code = r.ReadCode();
      if (code == LineMagicDescription) {
        description = r.ReadRest();
        code = r.ReadCode();
      }
      items.Magic(magic, description);
    } while (code != LineSection && code != kEndOfList);
  }
  if (code != LineSection) return;
  items.Section(r.ReadRest());
  for (code = r.ReadCode(); code != kEndOfList; code = r.ReadCode()) {
    if (code == LineSection) {
      items.Section(r.ReadRest());
    } else if (code == LineFileName) {
      std::string file = r.ReadRest();
      r.ReadCode();
      std::string length = r.ReadRest();
      r.ReadCode();
      std::string date = r.ReadRest();
      r.ReadCode();
      std::string description = r.ReadRest();
      items.File(file, length, date, description);
    }
    // Any other byte is passed over by itself.
  }
}

}  // namespace zlx
