// The search pass: every catalogued list is read once from top to bottom and
// each magic filename and file entry is tested against all search commands.
// Hits are gathered per command in a small buffer and appended to its result
// file when the buffer fills, so open files and memory stay bounded however
// many commands a request holds and however large the lists are.
#include "service/search.h"

#include <algorithm>
#include <map>

#include "core/text.h"
#include "filelists/format.h"
#include "netmail/reply.h"

namespace zlx {

std::string ResultFileName(int k) { return "tmp" + std::to_string(k) + ".$$$"; }

bool IsWordSeparator(char ch) {
  unsigned char c = static_cast<unsigned char>(ch);
  return (c >= 32 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 97) ||
         (c >= 123 && c <= 125);
}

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

std::string ResultHeading(const SearchEntry& entry) {
  static const char* const kLabels[] = {"", "PROG ", "WHAT ", "KEY ", "KEYWORD "};
  const int kind = static_cast<int>(entry.Kind);
  const char* label = kind >= 1 && kind <= 4 ? kLabels[kind] : "";
  return std::string(">>> Search result for: ") + label + entry.Term;
}

namespace {

// A buffer is appended to its result file once it holds this much, and all
// buffers are written out once together they hold the total.
constexpr std::size_t kEntryBufferLimit = 4096;
constexpr std::size_t kTotalBufferLimit = 1 << 20;

// What the pass keeps for one search command.
struct ResultState {
  std::string Path;
  std::string Heading;
  bool ResultOpen = false;  // a hit has been recorded
  bool Created = false;     // the file has been created on disk
  long NodeHeadingList = -1;        // the list whose node heading is written
  long SectionHeadingSection = -1;  // the section whose heading is written
  std::string Pending;              // hit lines not yet on disk
};

// The commands that share one term, by kind, so that a text is searched for
// the term once however many commands ask for it.
struct TermGroup {
  std::string Term;
  std::vector<std::size_t> Prog, What, Key, Keyword;
};

std::string Padded(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

std::string RightAligned(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string BlanksForUnderscores(std::string text) {
  std::replace(text.begin(), text.end(), '_', ' ');
  return text;
}

class SearchPass {
 public:
  SearchPass(Run& run, const std::vector<SearchEntry>& entries) : run_(run) {
    const std::size_t n = entries.size();
    std::map<std::string, std::size_t> groupOf;
    states_.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      const SearchEntry& e = entries[i];
      states_[i].Path = ResultFileName(static_cast<int>(n - i));
      states_[i].Heading = ResultHeading(e);
      auto [it, added] = groupOf.emplace(e.Term, groups_.size());
      if (added) groups_.push_back(TermGroup{e.Term, {}, {}, {}, {}});
      TermGroup& g = groups_[it->second];
      switch (e.Kind) {
        case SearchKind::Prog: g.Prog.push_back(i); break;
        case SearchKind::What: g.What.push_back(i); break;
        case SearchKind::Key: g.Key.push_back(i); break;
        case SearchKind::Keyword: g.Keyword.push_back(i); break;
      }
    }
  }

  void StartList(std::string nodeHeading) {
    ++list_;
    ++section_;
    nodeHeading_ = std::move(nodeHeading);
    sectionHeading_ = "-+- File Section: \"Magic\" filenames";
  }

  void StartSection(const std::string& name) {
    ++section_;
    sectionHeading_ = "-+- File Section: " + name;
  }

  // Magic filenames are tested as the node wrote them.
  void TestMagic(const std::string& name, const std::string& description) {
    Test(name, description, [&] { return Padded(name, 15) + description + "\r\n"; });
  }

  // File entries are tested upper-cased and shown as written.
  void TestFile(const std::string& name, const std::string& length, const std::string& date,
                const std::string& description) {
    Test(UpperCase(name), UpperCase(description), [&] {
      return Padded(name, 30) + ListDateText(date) + RightAligned(length, 10) + "\r\n     " +
             description + "\r\n";
    });
  }

  // Entries without a hit get their "No matches found." file; the buffers of
  // the others are written out. Afterwards every result file is closed on disk.
  void Finish() {
    for (ResultState& s : states_) {
      if (s.ResultOpen) continue;
      OutFile out(run_.disk, s.Path);
      out.Line(s.Heading);
      out.Line("");
      out.Line("No matches found.");
      out.Close();
    }
    for (ResultState& s : states_) {
      if (!s.ResultOpen) continue;
      Flush(s);
      s.ResultOpen = false;
    }
  }

 private:
  template <typename HitLines>
  void Test(const std::string& name, const std::string& description, HitLines hitLines) {
    std::string lines;  // made once, at the first hit
    auto hit = [&](const std::vector<std::size_t>& entries) {
      if (entries.empty()) return;
      if (lines.empty()) lines = hitLines();
      for (std::size_t i : entries) WriteHit(states_[i], lines);
    };
    for (const TermGroup& g : groups_) {
      bool inName = (!g.Prog.empty() || !g.Key.empty()) && Contains(g.Term, name);
      bool inDescription = (!g.What.empty() || !g.Key.empty()) && Contains(g.Term, description);
      if (inName) hit(g.Prog);
      if (inDescription) hit(g.What);
      if (inName || inDescription) hit(g.Key);
      if (!g.Keyword.empty() && IsWordMatch(g.Term, description)) hit(g.Keyword);
    }
  }

  void WriteHit(ResultState& s, const std::string& lines) {
    std::string text;
    if (!s.ResultOpen) {
      s.ResultOpen = true;
      s.Created = false;
      text = s.Heading + "\r\n";
    }
    if (s.NodeHeadingList != list_) {
      s.NodeHeadingList = list_;
      text += "\r\n" + nodeHeading_ + "\r\n";
    }
    if (s.SectionHeadingSection != section_) {
      s.SectionHeadingSection = section_;
      text += "\r\n" + sectionHeading_ + "\r\n";
    }
    text += lines;
    Append(s, text);
  }

  void Append(ResultState& s, const std::string& text) {
    s.Pending += text;
    pending_ += text.size();
    if (s.Pending.size() >= kEntryBufferLimit) Flush(s);
    if (pending_ >= kTotalBufferLimit)
      for (ResultState& other : states_) Flush(other);
  }

  // The first write creates the file, replacing one left from an earlier run.
  void Flush(ResultState& s) {
    if (s.Pending.empty()) return;
    OutFile out(run_.disk, s.Path, s.Created);
    out.Write(s.Pending);
    out.Close();
    s.Created = true;
    pending_ -= s.Pending.size();
    std::string().swap(s.Pending);
  }

  Run& run_;
  std::vector<ResultState> states_;
  std::vector<TermGroup> groups_;
  std::size_t pending_ = 0;
  long list_ = 0, section_ = 0;
  std::string nodeHeading_, sectionHeading_;
};

// Feeds the search pass what a list holds, in the order the search reads it.
class PassItems : public ListItems {
 public:
  PassItems(SearchPass& pass, int16_t requesterZone) : pass_(pass), zone_(requesterZone) {}
  void Node(const NodeAddress& main, const std::vector<NodeAddress>& akas, const std::string& name,
            const std::string& phone) override {
    pass_.StartList("*** " + BlanksForUnderscores(name) + ", " + ServerAddressForZone(akas, main, zone_) + ", " +
                    phone);
  }
  void Magic(const std::string& name, const std::string& description) override { pass_.TestMagic(name, description); }
  void Section(const std::string& name) override { pass_.StartSection(name); }
  void File(const std::string& name, const std::string& length, const std::string& date,
            const std::string& description) override {
    pass_.TestFile(name, length, date, description);
  }

 private:
  SearchPass& pass_;
  int16_t zone_;
};

}  // namespace

void RunSearchPass(Run& run, const InboundRequest& request, const FileListCatalogue& catalogue) {
  SearchPass pass(run, request.SearchList);
  for (const std::string& listName : catalogue) {
    std::string path = JoinPath(run.config.FileListPath, listName + ".asf");
    run.Say("Scanning " + path);
    PassItems items(pass, request.OrigAddress.Zone);
    ReadListItems(run.disk, path, listName, items);
  }
  pass.Finish();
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
