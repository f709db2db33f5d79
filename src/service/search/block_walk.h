// One list through the search's fast walk: the list-entry grammar read in
// place (block_reader.cpp), the stretches passed over (pass_over.cpp) and
// every item of a round decided against every term (pass.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/address.h"
#include "service/search/block_reader.h"
#include "service/search/pass.h"
#include "service/search/pass_over.h"
#include "service/search/results.h"
#include "service/search/term_matcher.h"

namespace zlx::search {

// What the walk knows of a term: whether the matcher looks for it.
struct TermInfo {
  std::string Term;
  bool Searched = false;
};

class BlockWalk {
 public:
  BlockWalk(ListBlock& block, std::vector<Item>& items, const BlockSizes& sizes, HitSink& results,
            const TermMatcher& matcher, const std::vector<TermInfo>& terms, std::string listName,
            int16_t requesterZone);

  // Reads the list in rounds of items, each decided before the next is read.
  void Walk();

  // An occurrence of term g starting at at (relative to the round),
  // letters compared without regard to case. The occurrences come in order of
  // their start, so the item they may lie in moves forward only.
  void Found(unsigned g, std::size_t at);

 private:
  enum class State { Os, Header, FirstCode, Address, Aka, Name, Phone, Magic, FirstSection, Sections, Done };

  // The list-entry grammar over the block (block_reader.cpp).
  // The format's three primitives over the block. Each says kNeedMore (or
  // false) when the block ends before the list does.
  int Code(std::size_t& p);
  // Read value and next line: the value is at most kMaxListValue bytes, the
  // rest of the line is skipped with its CR and one LF after it. While
  // cutting, a longer value is cut in the block itself to make room.
  bool Rest(std::size_t& p, Span& value);

  std::string Text(const Span& s) const { return std::string(block_.Data() + s.At, s.Size); }
  std::string_view View(const Span& s) const { return std::string_view(block_.Data() + s.At, s.Size); }

  // One step of the walk: a header line, a magic filename, a section line,
  // a file entry or a stray byte. False, with nothing taken, when the block
  // does not hold all of it.
  bool Step();
  // The header after its first two lines: the main address, the AKAs, the
  // name and the telephone, each only where the list has it in that place.
  bool HeaderStep(std::size_t& p);
  void StartList();
  uint32_t MagicSectionIndex();
  void StartSection(const Span& name);
  bool SectionStep(std::size_t& p);
  // A file entry as a cataloguer writes it: four lines, each ended by CR LF,
  // all in the block. Taken from the line index at once; anything else goes
  // the general way, line by line.
  bool RegularEntry(std::size_t& p);

  // Passing over what cannot hold a hit (pass_over.cpp).
  // Scan first, walk only around candidates: in the sections, the bytes
  // ahead are searched for the first occurrence of any term, and the units
  // before it (file entries, section lines, stray bytes), which cannot hold
  // a hit, are passed over without items and without the line index. Where
  // occurrences stand close together the walk goes on item by item.
  void PassOverQuietStretch() {
    if (passOver_ && state_ == State::Sections && pos_ >= probedTo_) ProbeAhead();
  }
  void ProbeAhead();
  // Takes the units of the sections from pos_ that end by limit as
  // SectionStep takes them, but keeps only the last section line; stops at
  // a unit the block does not hold whole with the byte after its last CR.
  void PassOver(std::size_t limit);
  // Most of a stretch without reading it: the walk moves at once to a line
  // it is sure to come to whatever it met before, found from the bytes just
  // before that line, and keeps the section line it is sure to have read
  // last. The line is one after a whole file entry as a cataloguer writes it
  // (see AfterWholeEntry); the section line is the last byte 6 of the
  // stretch, at the walk's position or after such an entry too (with no
  // byte 6 in the stretch the section stays as it is). False, with nothing
  // moved, where the bytes before limit do not show such a line.
  bool PassOverToEntryEnd(std::size_t limit, Span& lastSection, bool& sectionSeen);
  static bool AfterWholeEntry(const char* data, std::size_t from, std::size_t at);
  static constexpr std::size_t kNoLine = ~std::size_t{0};
  // Most of a long stretch from its last lines alone (PassOverToEntryEnd),
  // a margin before limit; PassOver takes the rest.
  void PassOverToLastEntry(std::size_t limit, Span& lastSection, bool& sectionSeen);
  // PassOver over a regular stretch (see LineIndex): line j starts two bytes
  // after the CR of line j-1, so a unit's end is read from the index by its
  // code byte alone, and the walk from unit to unit does not wait for the
  // line ends it loads. Stops where PassOver stops; at a stray byte it says
  // so, and the general walk goes on from there.
  std::size_t PassOverLines(std::size_t limit, Span& lastSection, bool& sectionSeen, bool& stray);
  // What PassOver leaves to the exact line walk at the end of a stretch.
  static constexpr std::size_t kEndMargin = 64;

  // Deciding the items of a round (pass.cpp).
  // Every item of the round against every term.
  void DecideRound();
  bool Separator(std::size_t at, bool magic) const;
  // The KEYWORD test on the first occurrence in the description.
  bool WordAt(const Item& item, std::size_t at, std::size_t size) const;
  ListItem Shown(const Item& item) const;
  void DecideTouched();
  // The empty term stands at the start of every text that is not empty.
  void DecideEmptyTerm();

  struct Section {
    long Id;
    std::string Name;
  };

  ListBlock& block_;
  std::vector<Item>& items_;  // kept from list to list with its memory
  std::size_t itemsPerRound_;
  std::size_t lookAhead_;
  HitSink& results_;
  const TermMatcher& matcher_;
  const std::vector<TermInfo>& terms_;
  std::string listName_;
  int16_t requesterZone_;

  State state_ = State::Os;
  std::size_t pos_ = 0, roundStart_ = 0;
  bool cutting_ = false;
  int code_ = 0;
  NodeAddress main_;
  std::vector<NodeAddress> akas_;  // newest line first once the AKA lines are read
  std::string name_, phone_;
  long magicSection_ = 0;

  std::vector<Section> sections_;
  long emptyGroup_ = -1;

  bool passOver_ = true;
  std::size_t probedTo_ = 0;  // no look ahead before the walk reaches here
  LineIndex lines_;
  CrMap crMap_;

  // The groups with an occurrence in the item under the cursor.
  std::size_t cursor_ = 0;
  uint64_t visit_ = 1;              // counts the items the cursor has stood on
  std::vector<uint64_t> visitOf_;   // per group: the visit of its last occurrence
  std::vector<unsigned> touched_;
  std::vector<bool> inName_, inDescription_;
  std::vector<std::size_t> firstInDescription_;
};

}  // namespace zlx::search
