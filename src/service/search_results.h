// The results of one request's search commands: headings, hit lines and
// "No matches found.", shared by both walks over the lists, in result files
// or, for the reply, in memory as far as they fit.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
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

  ResultHold() = default;
  ResultHold(const ResultHold&) = delete;
  ResultHold& operator=(const ResultHold&) = delete;

  // The result of element i of the SearchList, as the last pass left it.
  Result& At(std::size_t i) { return results_.at(i); }

 private:
  friend class SearchResults;
  std::vector<Result> results_;
};

class SearchResults {
 public:
  // With a hold, the results that fit in memory are left in it (see ResultHold).
  SearchResults(Run& run, const std::vector<SearchEntry>& entries, ResultHold* hold = nullptr);
  const std::vector<TermGroup>& Groups() const { return groups_; }

  // A new list with its node heading; returns the section of its magic filenames.
  long StartList(std::string nodeHeading);
  // A new file section of the current list.
  long NewSection() { return ++section_; }

  // Records the hits of one group on an item: the term is in the name, in the
  // description, and whether the KEYWORD test passed.
  void GroupHits(const TermGroup& group, bool inName, bool inDescription, bool wordMatch,
                 const ListItem& item);

  // Entries without a hit get their "No matches found." file; the buffers of
  // the others are written out. Afterwards every result file is closed on
  // disk. With a hold, the results that were never written out, and
  // the "No matches found." that fit beside them, go to the hold instead.
  void Finish();

 private:
  struct ResultState;
  void WriteHit(ResultState& s, const ListItem& item);
  void Flush(ResultState& s);
  void Written(ResultState& s);
  
  struct ResultState {
    std::string Path;
    std::string Heading;
    bool ResultOpen = false;          // a hit has been recorded
    bool Created = false;             // the file has been created on disk
    long NodeHeadingList = -1;        // the list whose node heading is written
    long SectionHeadingSection = -1;  // the section whose heading is written
    std::string Pending;              // hit lines not yet on disk
  };

  Run& run_;
  std::vector<ResultState> states_;
  std::vector<TermGroup> groups_;
  std::size_t entryLimit_;
  std::size_t pending_ = 0;
  ResultHold* hold_;
  long list_ = 0, section_ = 0;
  std::string nodeHeading_;
};

}  // namespace zlx
