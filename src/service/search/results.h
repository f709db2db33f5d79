// The results of one request's search commands: headings, hit lines and
// "No matches found.", shared by both walks over the lists, in result files
// or, for the reply, in memory as far as they fit.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/run.h"
#include "netmail/request.h"

namespace zlx {

// One magic filename or file entry as the list holds it, its values cut at
// 255 bytes, shown as written.
struct ListItem {
  bool Magic = false;
  long Section = 0;               // from SearchResults::StartList or NewSection
  std::string_view SectionName;   // unused for magic filenames
  std::string_view Name, Length, Date, Description;
};

// The commands that share one term, by kind, so that a text is searched for
// the term once however many commands ask for it.
struct TermGroup {
  std::string Term;
  std::vector<std::size_t> Prog, What, Key, Keyword;  // indexes into the SearchList
};

// A result without hits: the heading line, an empty line, "No matches found.".
std::string NoMatchResult(std::string_view heading);

// The results of one request's search commands, held for its reply. A search
// pass given a hold leaves every result that its buffers could keep whole in
// memory, here, and writes no result file for it; a result that outgrew them
// is in its result file, as without a hold.
class ResultHold {
 public:
  // One command's result: in Held, or (Spilled) all of it in its result file.
  struct Result {
    std::string Held;      // for NoMatch, only the heading line
    bool NoMatch = false;  // the command had no hit
    bool Spilled = false;
  };

  // linesCarried: how many of the results' lines (CRs), in message order,
  // the reply can still carry before it is cut; none for a reply without
  // a bound. The search keeps no line past that: a command whose lines
  // would all lie past the cut gets none (its result is empty, and the
  // reply never reaches it), one that reaches the cut is kept up to it. So
  // the results of one request take at most about twice what the reply
  // carries, however many commands it holds.
  explicit ResultHold(std::optional<std::size_t> linesCarried = std::nullopt) : linesCarried_(linesCarried) {}
  ResultHold(const ResultHold&) = delete;
  ResultHold& operator=(const ResultHold&) = delete;

  // The result of element i of the SearchList, as the last pass left it.
  Result& At(std::size_t i) { return results_.at(i); }

 private:
  friend class SearchResults;
  std::optional<std::size_t> linesCarried_;
  std::vector<Result> results_;
};

// Which commands still take hit lines, read by walkers on other threads:
// a command stops taking them once the reply can carry no more of them, and
// the pass is satisfied once no command takes any.
class WantedCommands {
 public:
  explicit WantedCommands(std::size_t commands) : done_(new std::atomic<bool>[commands]()) {}
  bool Wants(std::size_t command) const { return !done_[command].load(std::memory_order_relaxed); }
  bool Satisfied() const { return satisfied_.load(std::memory_order_relaxed); }

 private:
  friend class SearchResults;
  std::unique_ptr<std::atomic<bool>[]> done_;
  std::atomic<bool> satisfied_{false};
};

// Where a walk over the lists puts what it finds, list by list.
class HitSink {
 public:
  virtual ~HitSink() = default;
  virtual const std::vector<TermGroup>& Groups() const = 0;
  // A new list with its node heading; returns the section of its magic filenames.
  virtual long StartList(std::string nodeHeading) = 0;
  // A new file section of the current list.
  virtual long NewSection() = 0;
  // Records the hits of one group on an item: the term is in the name, in the
  // description, and whether the KEYWORD test passed.
  virtual void GroupHits(const TermGroup& group, bool inName, bool inDescription, bool wordMatch,
                         const ListItem& item) = 0;
  // True once no command takes another hit: the rest of the lists need no walk.
  virtual bool Satisfied() const { return false; }
};

// Where one command's hit lines stand: the node and the section whose
// headings are already written, so that each is written once before its hits.
struct HitLines {
  long NodeHeadingList = -1;
  long SectionHeadingSection = -1;
  // Appends the hit of item in list, after the headings that fall due.
  void Append(std::string& out, long list, const std::string& nodeHeading, const ListItem& item);
};

// Hit lines of several commands in one buffer, to be handed between
// threads and used again: the lines of command Segments[k].first end at
// Segments[k].second, where those of the one before end.
struct HitPiece {
  std::string Text;
  std::vector<std::pair<std::size_t, std::size_t>> Segments;
  void Clear() {
    Text.clear();
    Segments.clear();
  }
};

// The hits of lists for every command of a request, as the lines that
// follow the command's earlier ones: what a walker on a thread of its own
// finds, to be handed to the results in the order of the lists. Past a
// bound, what it holds is handed on before the list is walked to its end.
class ListHits : public HitSink {
 public:
  // full is called once the lines held pass bytes; it takes them (TakeInto).
  // Hits of commands that wanted (when given) no longer takes are passed over.
  ListHits(const std::vector<TermGroup>& groups, std::size_t commands, std::size_t bytes,
           std::function<void()> full, const WantedCommands* wanted = nullptr);
  const std::vector<TermGroup>& Groups() const override { return groups_; }
  long StartList(std::string nodeHeading) override;
  long NewSection() override { return ++section_; }
  void GroupHits(const TermGroup& group, bool inName, bool inDescription, bool wordMatch,
                 const ListItem& item) override;
  bool Satisfied() const override { return wanted_ && wanted_->Satisfied(); }
  // Moves the lines held, command by command, to the end of piece; the
  // room they took is kept for the next.
  void TakeInto(HitPiece& piece);

 private:
  void Add(std::size_t command, const ListItem& item);
  const std::vector<TermGroup>& groups_;
  std::vector<HitLines> lines_;
  std::vector<std::string> text_;
  std::vector<std::size_t> holding_;  // the commands with lines held
  std::size_t bound_, bytes_ = 0;
  std::function<void()> full_;
  const WantedCommands* wanted_;
  long list_ = 0, section_ = 0;
  std::string nodeHeading_;
};

class SearchResults : public HitSink {
 public:
  // With a hold, the results that fit in memory are left in it (see ResultHold).
  SearchResults(Run& run, const std::vector<SearchEntry>& entries, ResultHold* hold = nullptr);
  // A pass given up half-way (a full disk, say) leaves no result file behind.
  ~SearchResults();
  SearchResults(const SearchResults&) = delete;
  SearchResults& operator=(const SearchResults&) = delete;
  const std::vector<TermGroup>& Groups() const override { return groups_; }
  bool Satisfied() const override { return wanted_.Satisfied(); }
  // For walkers elsewhere: the commands that still take hits.
  const WantedCommands& Wanted() const { return wanted_; }

  long StartList(std::string nodeHeading) override;
  long NewSection() override { return ++section_; }
  void GroupHits(const TermGroup& group, bool inName, bool inDescription, bool wordMatch,
                 const ListItem& item) override;

  // The hit lines of lists walked elsewhere (ListHits::TakeInto), after
  // those recorded so far.
  void Append(const HitPiece& piece);

  // Entries without a hit get their "No matches found." file; the buffers of
  // the others are written out. Afterwards every result file is closed on
  // disk. With a hold, the results that were never written out, and
  // the "No matches found." that fit beside them, go to the hold instead.
  void Finish();

 private:
  struct ResultState;
  void WriteHit(std::size_t command, const ListItem& item);
  void OpenResult(ResultState& s);
  void Flush(ResultState& s);
  void Written(ResultState& s);
  bool Takes(std::size_t command) const { return !bounded_ || command + 1 < firstDead_; }
  void Kept(std::size_t command, std::size_t from);
  void AddLines(std::size_t command, std::size_t lines);
  std::size_t LinesBefore(std::size_t command) const;
  void Drop(std::size_t command);

  struct ResultState {
    std::string Path;
    std::string Heading;
    bool ResultOpen = false;          // a hit has been recorded
    bool Created = false;             // the file has been created on disk
    bool Dropped = false;             // its lines lie past the reply's cut
    HitLines Lines;
    std::string Pending;              // hit lines not yet on disk
  };

  Run& run_;
  std::vector<ResultState> states_;
  std::vector<TermGroup> groups_;
  std::size_t entryLimit_;
  std::size_t pending_ = 0;
  ResultHold* hold_;
  bool finished_ = false;
  // With a bound on the lines the reply carries: the lines kept per command
  // (a Fenwick tree, for the lines before a command in message order), and
  // the first command, or states_.size() for none past the last, before
  // which as many lines are kept as the reply carries; from there on, no
  // command is reached (states_.size() + 1 while there is none).
  bool bounded_ = false;
  std::size_t carried_ = 0;
  std::vector<std::size_t> lineTree_;
  std::size_t firstDead_ = 0;
  WantedCommands wanted_;
  long list_ = 0, section_ = 0;
  std::string nodeHeading_;
};

}  // namespace zlx
