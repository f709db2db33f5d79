// The search pass at memory speed. Each list is read in large blocks; the
// lines are walked in place, exactly as the plain walk reads them, into a
// table of the items of the block (no value is copied); then one scan of the
// block finds every occurrence of every term at once, and each occurrence is
// decided by the matching rules for the item and field it lies in.
//
// The search wing, service/search/, by division:
//   rules          rules.*          the KEYWORD word test, result file names,
//                                   the heading lines of results
//   results        results.*        the commands grouped by term, hit lines,
//                                   results in memory or in result files
//   matcher        term_matcher.*   every occurrence of every term in one scan
//   block reader   block_reader.*   a list's bytes a block at a time, and the
//                                   list-entry grammar read in place over them
//   pass-over      pass_over.*      the stretches before the next occurrence
//                                   of a term, stepped over by line ends alone
//   pass           pass.*, here     a round of items decided, the lists walked
//                                   side by side (SideBySideWalk, on core/workers),
//                                   RunSearchPass
//   block_walk.h                    the one class the last three share
#include "service/search/pass.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>

#include "core/fast_disk.h"
#include "core/processors.h"
#include "core/workers.h"
#include "filelists/format.h"
#include "service/search/block_walk.h"
#include "service/search/rules.h"

namespace zlx {

namespace search {

namespace {

unsigned char UpperByte(unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c; }

}  // namespace

BlockWalk::BlockWalk(ListBlock& block, std::vector<Item>& items, const BlockSizes& sizes, HitSink& results,
                     const TermMatcher& matcher, const std::vector<TermInfo>& terms, std::string listName,
                     int16_t requesterZone)
    : block_(block),
      items_(items),
      itemsPerRound_(std::max<std::size_t>(sizes.ItemsPerRound, 1)),
      lookAhead_(std::max<std::size_t>(sizes.LookAhead, 64)),
      results_(results),
      matcher_(matcher),
      terms_(terms),
      listName_(std::move(listName)),
      requesterZone_(requesterZone),
      visitOf_(terms.size(), 0),
      inName_(terms.size()),
      inDescription_(terms.size()),
      firstInDescription_(terms.size()) {
  for (std::size_t g = 0; g < terms.size(); ++g)
    if (terms[g].Term.empty()) emptyGroup_ = static_cast<long>(g);
  // Pass-over rests on one invariant: the bytes before the first
  // occurrence of any term hold no hit. A kind that hits an item without
  // an occurrence of its term in it must turn pass-over off here and decide
  // every item itself (docs/architecture.md, "Adding a search kind"). The
  // empty term is such a one: it stands at the start of every text, so it
  // hits every item, and nothing can be passed over.
  passOver_ = emptyGroup_ < 0;
}

void BlockWalk::DecideRound() {
  if (!items_.empty()) {
    cursor_ = 0;
    ++visit_;
    matcher_.Scan(block_.Data() + roundStart_, pos_ - roundStart_, *this);
    DecideTouched();
    if (emptyGroup_ >= 0) DecideEmptyTerm();
    items_.clear();
  }
  roundStart_ = pos_;
  // Only the section now current is carried into the next round.
  if (sections_.size() > 1) sections_.erase(sections_.begin(), sections_.end() - 1);
}

void BlockWalk::Found(unsigned g, std::size_t at) {
  at += roundStart_;
  while (cursor_ < items_.size() && items_[cursor_].Limit() <= at) {
    DecideTouched();
    ++cursor_;
    ++visit_;
  }
  if (cursor_ == items_.size()) return;
  const Item& item = items_[cursor_];
  const std::string& term = terms_[g].Term;
  const std::size_t end = at + term.size();
  const bool nameField = at >= item.Name.At && end <= item.Name.End();
  const bool descriptionField = at >= item.Description.At && end <= item.Description.End();
  if (!(nameField || descriptionField)) return;
  // Magic filenames are matched as written, file entries upper-cased.
  if (item.Magic && std::memcmp(block_.Data() + at, term.data(), term.size()) != 0) return;
  if (visitOf_[g] != visit_) {
    visitOf_[g] = visit_;
    inName_[g] = inDescription_[g] = false;
    touched_.push_back(g);
  }
  if (nameField) inName_[g] = true;
  if (descriptionField && !inDescription_[g]) {
    inDescription_[g] = true;
    firstInDescription_[g] = at;
  }
}

bool BlockWalk::Separator(std::size_t at, bool magic) const {
  unsigned char c = static_cast<unsigned char>(block_.Data()[at]);
  return IsWordSeparator(static_cast<char>(magic ? c : UpperByte(c)));
}

bool BlockWalk::WordAt(const Item& item, std::size_t at, std::size_t size) const {
  if (at > item.Description.At && !Separator(at - 1, item.Magic)) return false;
  if (at + size < item.Description.End() && !Separator(at + size, item.Magic)) return false;
  return true;
}

ListItem BlockWalk::Shown(const Item& item) const {
  const Section& section = sections_[item.Section];
  return ListItem{item.Magic, section.Id, section.Name, View(item.Name), View(item.Length), View(item.Date),
                  View(item.Description)};
}

void BlockWalk::DecideTouched() {
  if (touched_.empty()) return;
  const Item& item = items_[cursor_];
  const ListItem shown = Shown(item);
  for (unsigned g : touched_) {
    const TermGroup& group = results_.Groups()[g];
    bool word = inDescription_[g] && WordAt(item, firstInDescription_[g], group.Term.size());
    results_.GroupHits(group, inName_[g], inDescription_[g], word, shown);
  }
  touched_.clear();
}

void BlockWalk::DecideEmptyTerm() {
  const TermGroup& group = results_.Groups()[static_cast<std::size_t>(emptyGroup_)];
  for (const Item& item : items_) {
    bool inName = item.Name.Size > 0, inDescription = item.Description.Size > 0;
    bool word = inDescription && Separator(item.Description.At, item.Magic);
    if (inName || inDescription) results_.GroupHits(group, inName, inDescription, word, Shown(item));
  }
}

}  // namespace search

namespace {

using search::BlockWalk;
using search::Item;
using search::ListBlock;
using search::TermInfo;

// A term the matcher looks for: one that can lie inside a value. A value holds
// no CR and no Ctrl-Z and is at most kMaxListValue bytes, and the empty term is
// decided without the matcher.
bool Searchable(const std::string& term) {
  return !term.empty() && term.size() <= kMaxListValue && term.find('\r') == std::string::npos &&
         term.find(static_cast<char>(kEndOfList)) == std::string::npos;
}

// The lists walked on threads of their own, each list whole by one walker,
// while the run's thread takes their hits in catalogue order: it says
// "Scanning" for a list as it takes it and raises the list's fault there,
// so that the console, the result files and the fault are those of one walk
// from the first list to the last. A walker goes at most a few lists ahead
// of the run's thread, and one whose list has many hits hands them over in
// pieces; past a bound on the hits held, a walker ahead waits for the run's
// thread to take them. The pieces' buffers go back and forth between the
// threads and are used again: freeing and taking large blocks of memory on
// several threads at once held them all up on the system's memory lock.
class SideBySideWalk {
 public:
  struct Pass {
    Disk& ListDisk;
    const std::vector<std::string>& Paths;
    const std::vector<std::string>& Names;
    const TermMatcher& Matcher;
    const std::vector<TermInfo>& Terms;
    const BlockSizes& Sizes;
    int16_t RequesterZone;
  };

  // The walkers ahead of the run's thread hold no more than this many
  // pieces' bytes between them (a piece more each where each has just
  // handed one over); the walker of the list being taken waits while this
  // many of its pieces wait. With half as many, or a window of two lists a
  // walker, the walkers and the run's thread waited on each other for a
  // tenth of the many-hit run.
  static constexpr std::size_t kPiecesHeld = 16;
  static constexpr std::size_t kPiecesOfTheListTaken = 2;

  SideBySideWalk(const Pass& pass, SearchResults& results, std::size_t commands, unsigned walkers)
      : pass_(pass),
        results_(results),
        commands_(commands),
        walkers_(walkers,
                 {.Items = 4 * std::size_t{walkers},
                  .Held = kPiecesHeld * std::max<std::size_t>(pass.Sizes.HandOverBytes, 1),
                  .HeldOfFirst = kPiecesOfTheListTaken},
                 [this] { return Walker(); }) {}

  // False when no thread could be started: nothing has been walked then.
  bool Started() const { return walkers_.Threads() > 0; }

  void TakeInOrder(Run& run) {
    const std::size_t lists = pass_.Paths.size();
    std::size_t handed = 0;
    HitPiece piece;
    for (std::size_t j = 0; j < lists && !results_.Satisfied(); ++j) {
      while (handed < lists && !walkers_.Full()) walkers_.Hand(handed++);
      run.Say("Scanning " + pass_.Paths[j]);
      walkers_.TakeItem(piece, [this](HitPiece& p) {
        results_.Append(p);
        p.Clear();
      });
    }
  }

 private:
  using Walkers = zlx::Workers<std::size_t, HitPiece>;

  // A walker's own: its block, items, copy of the term tables (their
  // scratch room is its own) and the hits of the list it walks, kept from
  // list to list with their memory.
  struct Own {
    Own(const Pass& pass, SearchResults& results, std::size_t commands)
        : block(pass.Sizes.BlockBytes),
          matcher(pass.Matcher),
          hits(results.Groups(), commands, std::max<std::size_t>(pass.Sizes.HandOverBytes, 1),
               [this] { HandOver(false); }, &results.Wanted()) {
      items.reserve(std::min<std::size_t>(pass.Sizes.ItemsPerRound, 1 << 16));
    }
    // Hands over the lines held for the list, the last of them when it is
    // done; before that, waits while the walkers hold too many, or, on the
    // list the run's thread is taking, while a piece waits.
    void HandOver(bool last) {
      hits.TakeInto(piece);
      const std::size_t bytes = std::max<std::size_t>(piece.Text.size(), 1);
      if (last) handing->GiveLast(piece, bytes);
      else handing->Give(piece, bytes);
    }
    ListBlock block;
    std::vector<Item> items;
    const TermMatcher matcher;
    ListHits hits;
    HitPiece piece;
    Walkers::Handing* handing = nullptr;  // of the list being walked
  };

  Walkers::Work Walker() {
    auto own = std::make_shared<Own>(pass_, results_, commands_);
    return [this, own](std::size_t& j, Walkers::Handing& out) {
      if (results_.Satisfied()) return;  // the run's thread takes no more
      Own& w = *own;
      w.handing = &out;
      try {
        w.block.Open(pass_.ListDisk, pass_.Paths[j]);
        w.items.clear();
        BlockWalk(w.block, w.items, pass_.Sizes, w.hits, w.matcher, pass_.Terms, pass_.Names[j],
                  pass_.RequesterZone)
            .Walk();
      } catch (const Walkers::Stopped&) {
        throw;
      } catch (...) {
        w.HandOver(true);  // the hits before the fault, then the fault
        throw;
      }
      w.HandOver(true);
    };
  }

  const Pass& pass_;
  SearchResults& results_;
  const std::size_t commands_;
  Walkers walkers_;  // last: stopped before the rest is gone
};

// What the search's walkers may be, within the memory the threads share.
// The request's terms take room on the run's thread (its commands, groups,
// headings and tables hold each term several times: about eight copies)
// and each walker holds its block, items, line index and hit pieces (about
// 1 MB) beside its own copy of the term tables and a line buffer for every
// command. A request of thousands of long terms is walked on the run's
// thread alone.
unsigned WalkersWithinBudget(unsigned wanted, const std::vector<TermInfo>& terms, std::size_t commands) {
  constexpr std::size_t kWalkerBytes = std::size_t{1} << 20;
  constexpr std::size_t kCopiesOnTheRunsThread = 8, kPerTerm = 64, kPerCommand = 48 + 256;
  std::size_t termBytes = 0;
  for (const TermInfo& t : terms) termBytes += t.Term.size() + kPerTerm;
  const std::size_t spent = kCopiesOnTheRunsThread * termBytes + commands * kPerCommand;
  const std::size_t each = kWalkerBytes + termBytes + commands * 48;
  return static_cast<unsigned>(ThreadsWithinBudget(wanted, each, spent));
}

}  // namespace

void BlockSearchPass(Run& run, const InboundRequest& request, const FileListCatalogue& catalogue,
                     const BlockSizes& sizes, ResultHold* hold) {
  SearchResults results(run, request.SearchList, hold);
  std::vector<TermInfo> terms;
  std::vector<std::string> searched;
  for (const TermGroup& g : results.Groups()) {
    terms.push_back({g.Term, Searchable(g.Term)});
    searched.push_back(terms.back().Searched ? g.Term : std::string());
  }
  const TermMatcher matcher(searched);
  const int16_t zone = request.OrigAddress.Zone;
  const unsigned walkers = WalkersWithinBudget(sizes.Walkers, terms, request.SearchList.size());
  if (walkers > 1 && catalogue.size() > 1) {
    std::vector<std::string> names(catalogue.begin(), catalogue.end()), paths;
    for (const std::string& listName : names) paths.push_back(JoinPath(run.config.FileListPath, listName + ".asf"));
    const SideBySideWalk::Pass pass{run.disk, paths, names, matcher, terms, sizes, zone};
    SideBySideWalk walk(pass, results, request.SearchList.size(),
                        static_cast<unsigned>(std::min<std::size_t>(walkers, names.size())));
    if (walk.Started()) {
      walk.TakeInOrder(run);
      results.Finish();
      return;
    }
  }
  ListBlock block(sizes.BlockBytes);
  std::vector<Item> items;
  items.reserve(std::min<std::size_t>(sizes.ItemsPerRound, 1 << 16));
  for (const std::string& listName : catalogue) {
    if (results.Satisfied()) break;
    std::string path = JoinPath(run.config.FileListPath, listName + ".asf");
    run.Say("Scanning " + path);
    block.Open(run.disk, path);
    items.clear();
    BlockWalk(block, items, sizes, results, matcher, terms, listName, zone).Walk();
  }
  results.Finish();
}

void RunSearchPass(Run& run, const InboundRequest& request, const FileListCatalogue& catalogue,
                   ResultHold* hold) {
  BlockSizes sizes;
  if (SharedByThreads(run.disk)) sizes.Walkers = SearchWalkersFor(run.processors);
  BlockSearchPass(run, request, catalogue, sizes, hold);
}

}  // namespace zlx
