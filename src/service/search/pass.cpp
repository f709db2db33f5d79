// The search pass at memory speed. Each list is read in large blocks; the
// lines are walked in place, exactly as the plain walk reads them, into a
// table of the items of the block (no value is copied); then one scan of the
// block finds every occurrence of every term at once, and each occurrence is
// decided by the matching rules for the item and field it lies in.
#include "service/search/pass.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "core/address.h"
#include "core/fast_disk.h"
#include "core/processors.h"
#include "core/text.h"
#include "core/vectors.h"
#include "core/workers.h"
#include "filelists/format.h"
#include "netmail/reply.h"
#include "service/search/rules.h"

namespace zlx {

namespace {

constexpr std::size_t kValueLimit = 255;
// The smallest block that holds a whole file entry of cut values.
constexpr std::size_t kSmallestBlock = 4 * (kValueLimit + 3) + 16;
constexpr int kNeedMore = -1;

unsigned char UpperByte(unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c; }

// A value in the block: offset and length, at most kValueLimit.
struct Span {
  uint32_t At = 0;
  uint32_t Size = 0;
  uint32_t End() const { return At + Size; }
};

struct Item {
  bool Magic;
  uint32_t Section;  // index into the round's sections
  Span Name, Length, Date, Description;
  uint32_t Limit() const { return std::max(Name.End(), Description.End()); }
};

// What the walk knows of a term: whether the matcher looks for it.
struct TermInfo {
  std::string Term;
  bool Searched = false;
};

// Room for the positions of line ends, left as it comes from the system:
// an index is sized for a CR in every byte of its stretch but holds about
// one in sixty, and is read only where written, so most of its pages are
// never touched (clearing them cost more than the walk of a small list).
template <typename Value>
class Room {
 public:
  void Reserve(std::size_t n) {
    if (n <= size_) return;
    data_ = std::make_unique_for_overwrite<Value[]>(n);
    size_ = n;
  }
  Value* data() { return data_.get(); }
  const Value* data() const { return data_.get(); }
  Value operator[](std::size_t i) const { return data_[i]; }

 private:
  std::unique_ptr<Value[]> data_;
  std::size_t size_ = 0;
};
using Positions = Room<uint32_t>;

// The bytes of one list, a block at a time. The list ends at its first
// Ctrl-Z or at the end of the file, as for every reader of the format.
class ListBlock {
 public:
  explicit ListBlock(std::size_t size) : size_(std::max(size, kSmallestBlock)), data_(new char[size_]) {}

  // Starts on a new list; the block is used again.
  void Open(Disk& disk, const std::string& path) {
    in_ = disk.OpenRead(path);
    end_ = 0;
    ended_ = false;
  }

  const char* Data() const { return data_.get(); }
  std::size_t End() const { return end_; }
  bool Ended() const { return ended_; }
  bool Full() const { return end_ == size_; }

  // Drops the bytes before from and fills the block up from the file.
  void Refill(std::size_t from) {
    std::memmove(data_.get(), data_.get() + from, end_ - from);
    end_ -= from;
    while (!ended_ && end_ < size_) Take(in_->Read(data_.get() + end_, size_ - end_));
    ResetIndex(0);
  }

  // The first CR at or after at, or End() when there is none. The walk
  // mostly moves forward; a step taken again starts over by a search. The
  // CRs are indexed as the walk comes to them, so that stretches passed
  // over without a walk cost no index.
  std::size_t NextCr(std::size_t at) {
    if (at < from_ || at > to_ + kIndexStretch) ResetIndex(at);
    if (next_ > 0 && crs_[next_ - 1] >= at)
      next_ = static_cast<std::size_t>(std::lower_bound(crs_.data(), crs_.data() + count_, at) - crs_.data());
    while (true) {
      while (next_ < count_ && crs_[next_] < at) ++next_;
      if (next_ < count_ || to_ >= end_) break;
      IndexMore();
    }
    return next_ < count_ ? crs_[next_] : end_;
  }
  // The CR after the one NextCr last gave, or End().
  std::size_t CrAfter(std::size_t nth) {
    while (next_ + nth >= count_ && to_ < end_) IndexMore();
    return next_ + nth < count_ ? crs_[next_ + nth] : end_;
  }

  // Cuts the value at [at, end) to its first kValueLimit bytes: the rest of
  // the line, which nobody reads, is dropped up to its CR, from the block
  // and from the file as far as needed.
  void CutLongValue(std::size_t at) {
    const std::size_t keep = at + kValueLimit;
    char* const kept = data_.get() + keep;
    if (const void* cr = std::memchr(kept, '\r', end_ - keep)) {
      std::size_t from = static_cast<std::size_t>(static_cast<const char*>(cr) - data_.get());
      std::memmove(kept, cr, end_ - from);
      end_ -= from - keep;
      ResetIndex(at);
      return;
    }
    end_ = keep;
    while (!ended_) {
      std::size_t n = in_->Read(kept, size_ - keep);
      if (n == 0) {
        ended_ = true;
        return;
      }
      const void* stop = std::memchr(kept, kEndOfList, n);
      std::size_t usable = stop ? static_cast<std::size_t>(static_cast<const char*>(stop) - kept) : n;
      if (const void* cr = std::memchr(kept, '\r', usable)) {
        std::size_t from = static_cast<std::size_t>(static_cast<const char*>(cr) - kept);
        std::memmove(kept, cr, n - from);
        Take(n - from);
        ResetIndex(at);
        return;
      }
      if (stop) ended_ = true;
    }
    ResetIndex(at);
  }

 private:
  // Accepts n bytes just placed at end_, up to a Ctrl-Z; none read is the
  // end of the file.
  void Take(std::size_t n) {
    if (n == 0) {
      ended_ = true;
      return;
    }
    const char* fresh = data_.get() + end_;
    if (const void* stop = std::memchr(fresh, kEndOfList, n)) {
      end_ += static_cast<std::size_t>(static_cast<const char*>(stop) - fresh);
      ended_ = true;
      return;
    }
    end_ += n;
  }

  // The index starts over at at: it holds the CRs of [from_, to_).
  void ResetIndex(std::size_t at) {
    crs_.Reserve(end_ + 1);
    from_ = to_ = std::min(at, end_);
    count_ = next_ = 0;
  }

  // Where the CRs of the next stretch stand, found sixteen bytes at a time:
  // the walk takes a line end from here instead of searching for it.
  void IndexMore() {
    uint32_t* out = crs_.data() + count_;
    const char* data = data_.get();
    std::size_t at = to_;
    const std::size_t stop = std::min(end_, to_ + kIndexStretch);
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    for (; at + 16 <= stop; at += 16) {
      unsigned mask = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at)), cr)));
      while (mask) {
        *out++ = static_cast<uint32_t>(at + static_cast<std::size_t>(__builtin_ctz(mask)));
        mask &= mask - 1;
      }
    }
#endif
    for (; at < stop; ++at)
      if (data[at] == '\r') *out++ = static_cast<uint32_t>(at);
    to_ = stop;
    count_ = static_cast<std::size_t>(out - crs_.data());
  }

  static constexpr std::size_t kIndexStretch = 1024;
  std::unique_ptr<ReadHandle> in_;
  std::size_t size_;
  std::unique_ptr<char[]> data_;
  Positions crs_;  // the first count_ hold the CRs of [from_, to_) in order
  std::size_t count_ = 0, next_ = 0, from_ = 0, to_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
};

// One list through the block walk.
class BlockWalk {
 public:
  BlockWalk(ListBlock& block, std::vector<Item>& items, const BlockSizes& sizes, HitSink& results,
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
    // The empty term hits every item: nothing can be passed over.
    passOver_ = emptyGroup_ < 0;
  }

  void Walk() {
    block_.Refill(0);
    while (true) {
      while (state_ != State::Done && items_.size() < itemsPerRound_ && (PassOverQuietStretch(), Step())) {
      }
      DecideRound();
      // Once no command takes another hit, the rest of the list is not read.
      if (state_ == State::Done || results_.Satisfied()) return;
      if (items_.size() >= itemsPerRound_) continue;
      // The next item is not whole in the block.
      if (pos_ == 0 && block_.Full()) {
        cutting_ = true;
        bool stepped = Step();
        cutting_ = false;
        if (stepped) continue;
      }
      block_.Refill(pos_);
      roundStart_ = pos_ = probedTo_ = 0;
    }
  }

 private:
  enum class State { Os, Header, FirstCode, Address, Aka, Name, Phone, Magic, FirstSection, Sections, Done };

  // The format's three primitives over the block. Each says kNeedMore (or
  // false) when the block ends before the list does.
  int Code(std::size_t& p) {
    if (p < block_.End()) return static_cast<unsigned char>(block_.Data()[p++]);
    return block_.Ended() ? kEndOfList : kNeedMore;
  }

  // Read value and next line: the value is at most kValueLimit bytes, the
  // rest of the line is skipped with its CR and one LF after it. While
  // cutting, a longer value is cut in the block itself to make room.
  bool Rest(std::size_t& p, Span& value) {
    std::size_t cr = block_.NextCr(p);
    bool found = cr < block_.End();
    if (cutting_ && cr - p > kValueLimit && (found || !block_.Ended())) [[unlikely]] {
      block_.CutLongValue(p);
      cr = block_.NextCr(p);
      found = cr < block_.End();
    }
    if (!block_.Ended() && (!found || cr + 1 >= block_.End())) return false;
    value = Span{static_cast<uint32_t>(p), static_cast<uint32_t>(std::min(cr - p, kValueLimit))};
    p = cr;
    if (found) {
      ++p;
      if (p < block_.End() && block_.Data()[p] == '\n') ++p;
    }
    return true;
  }

  std::string Text(const Span& s) const { return std::string(block_.Data() + s.At, s.Size); }
  std::string_view View(const Span& s) const { return std::string_view(block_.Data() + s.At, s.Size); }

  // One step of the walk: a header line, a magic filename, a section line,
  // a file entry or a stray byte. False, with nothing taken, when the block
  // does not hold all of it.
  bool Step() {
    std::size_t p = pos_;
    Span v;
    switch (state_) {
      case State::Os:
      case State::Header: {
        int c = Code(p);
        if (c == kNeedMore || (c != kEndOfList && !Rest(p, v))) return false;
        state_ = state_ == State::Os ? State::Header : State::FirstCode;
        break;
      }
      case State::FirstCode:
        if ((code_ = Code(p)) == kNeedMore) return false;
        main_ = ListNameToAddress(listName_);
        state_ = State::Address;
        break;
      case State::Address:
      case State::Aka:
      case State::Name:
      case State::Phone:
        if (!HeaderStep(p)) return false;
        break;
      case State::Magic: {
        Span name, description;
        int c;
        if (!Rest(p, name) || (c = Code(p)) == kNeedMore) return false;
        if (c == LineMagicDescription && (!Rest(p, description) || (c = Code(p)) == kNeedMore)) return false;
        items_.push_back(Item{true, 0, name, {}, {}, description});
        items_.back().Section = MagicSectionIndex();
        state_ = c == LineSection ? State::FirstSection : c == kEndOfList ? State::Done : State::Magic;
        break;
      }
      case State::FirstSection:
        if (!Rest(p, v)) return false;
        StartSection(v);
        state_ = State::Sections;
        break;
      case State::Sections:
        if (!SectionStep(p)) return false;
        break;
      case State::Done:
        return false;
    }
    pos_ = p;
    return true;
  }

  // The header after its first two lines: the main address, the AKAs, the
  // name and the telephone, each only where the list has it in that place.
  bool HeaderStep(std::size_t& p) {
    Span v;
    int next = code_;
    const int wanted = state_ == State::Address ? LineAddress
                       : state_ == State::Aka   ? LineAka
                       : state_ == State::Name  ? LineName
                                                : LinePhone;
    const bool present = code_ == wanted;
    if (present && (!Rest(p, v) || (next = Code(p)) == kNeedMore)) return false;
    if (present) {
      std::string text = Text(v);
      if (state_ == State::Address) main_ = ParseAddress(text);
      if (state_ == State::Aka) akas_.push_back(ParseAddress(text));
      if (state_ == State::Name) {
        std::replace(text.begin(), text.end(), '_', ' ');
        name_ = std::move(text);
      }
      if (state_ == State::Phone) phone_ = std::move(text);
    }
    code_ = next;
    switch (state_) {
      case State::Address: state_ = State::Aka; break;
      case State::Aka:
        if (present) break;
        // Taken in line order, turned round once: the last AKA line first.
        std::reverse(akas_.begin(), akas_.end());
        state_ = State::Name;
        break;
      case State::Name: state_ = State::Phone; break;
      default: StartList(); break;
    }
    return true;
  }

  void StartList() {
    const NodeAddress shown = AddressInZone(akas_, main_, requesterZone_);
    magicSection_ = results_.StartList(NodeHeading(name_, AddressText(shown), phone_));
    state_ = code_ == LineMagicName ? State::Magic : code_ == LineSection ? State::FirstSection : State::Done;
  }

  uint32_t MagicSectionIndex() {
    if (sections_.empty() || sections_.back().Id != magicSection_) sections_.push_back({magicSection_, {}});
    return static_cast<uint32_t>(sections_.size() - 1);
  }

  void StartSection(const Span& name) { sections_.push_back({results_.NewSection(), Text(name)}); }

  bool SectionStep(std::size_t& p) {
    int c = Code(p);
    if (c == kNeedMore) return false;
    if (c == kEndOfList) {
      state_ = State::Done;
      return true;
    }
    Span v;
    if (c == LineSection) {
      if (!Rest(p, v)) return false;
      StartSection(v);
    } else if (c == LineFileName) {
      if (RegularEntry(p)) return true;
      Item item{false, 0, {}, {}, {}, {}};
      if (!Rest(p, item.Name)) return false;
      for (Span* field : {&item.Length, &item.Date, &item.Description})
        if (Code(p) == kNeedMore || !Rest(p, *field)) return false;
      item.Section = static_cast<uint32_t>(sections_.size() - 1);
      items_.push_back(item);
    }
    // Any other byte is passed over by itself.
    return true;
  }

  // A file entry as a cataloguer writes it: four lines, each ended by CR LF,
  // all in the block. Taken from the line index at once; anything else goes
  // the general way, line by line.
  bool RegularEntry(std::size_t& p) {
    const char* data = block_.Data();
    const std::size_t end = block_.End();
    const std::size_t cr0 = block_.NextCr(p);
    const std::size_t cr1 = block_.CrAfter(1), cr2 = block_.CrAfter(2), cr3 = block_.CrAfter(3);
    if (cr3 + 2 >= end || data[cr0 + 1] != '\n' || data[cr1 + 1] != '\n' || data[cr2 + 1] != '\n' ||
        data[cr3 + 1] != '\n' || cr0 + 3 > cr1 || cr1 + 3 > cr2 || cr2 + 3 > cr3)
      return false;
    auto cut = [](std::size_t from, std::size_t cr) {
      return Span{static_cast<uint32_t>(from), static_cast<uint32_t>(std::min(cr - from, kValueLimit))};
    };
    items_.push_back(Item{false, static_cast<uint32_t>(sections_.size() - 1), cut(p, cr0), cut(cr0 + 3, cr1),
                          cut(cr1 + 3, cr2), cut(cr2 + 3, cr3)});
    p = cr3 + 2;
    return true;
  }

  // Scan first, walk only around candidates: in the sections, the bytes
  // ahead are searched for the first occurrence of any term, and the units
  // before it (file entries, section lines, stray bytes), which cannot hold
  // a hit, are passed over without items and without the line index. Where
  // occurrences stand close together the walk goes on item by item.
  void PassOverQuietStretch() {
    if (!passOver_ || state_ != State::Sections || pos_ < probedTo_) return;
    const std::size_t stop = std::min(block_.End(), pos_ + lookAhead_);
    const std::size_t first = pos_ + matcher_.FirstAt(block_.Data() + pos_, stop - pos_);
    std::size_t limit;
    if (first < stop) {
      // A candidate this near: walk on item by item for a while.
      if (first - pos_ < lookAhead_ / 64) {
        probedTo_ = pos_ + 4 * lookAhead_;
        return;
      }
      limit = first;
      probedTo_ = first + 1;
    } else {
      // An occurrence that runs past the stretch lies in an entry that ends
      // past it, which is not passed over.
      limit = stop;
      probedTo_ = std::max(stop, pos_ + 1);
    }
    DecideRound();
    PassOver(limit);
    roundStart_ = pos_;
    if (sections_.size() > 1) sections_.erase(sections_.begin(), sections_.end() - 1);
  }

  // Takes the units of the sections from pos_ that end by limit as
  // SectionStep takes them, but keeps only the last section line; stops at
  // a unit the block does not hold whole with the byte after its last CR.
  void PassOver(std::size_t limit) {
    const char* data = block_.Data();
    const std::size_t end = block_.End();
    const std::size_t to = std::min(end, limit + 1);
    Span lastSection;
    bool sectionSeen = false;
    PassOverCleanLines(limit, lastSection, sectionSeen);
    std::size_t p = pos_;
    if (lines_.Map(data, pos_, to, end)) {
      bool stray = false;
      p = PassOverLines(limit, lastSection, sectionSeen, stray);
      if (!stray) {
        pos_ = p;
        if (sectionSeen) StartSection(lastSection);
        return;
      }
    }
    crMap_.Map(data, p, to);
    // The line from at: the position after its CR and an LF after it, or
    // end when the CR is not mapped or the block ends at it.
    auto lineEnd = [&](std::size_t at) {
      const std::size_t cr = crMap_.Next(at);
      if (cr + 1 >= end) return end;
      return cr + 1 + (data[cr + 1] == '\n' ? 1 : 0);
    };
    while (p < limit) {
      const unsigned char c = static_cast<unsigned char>(data[p]);
      if (c == LineSection) {
        const std::size_t next = lineEnd(p + 1);
        if (next == end) break;
        const std::size_t cr = next - 1 - (data[next - 1] == '\n' ? 1 : 0);
        lastSection = Span{static_cast<uint32_t>(p + 1), static_cast<uint32_t>(std::min(cr - p - 1, kValueLimit))};
        sectionSeen = true;
        p = next;
      } else if (c == LineFileName) {
        // Four lines; the code bytes of the last three are not looked at, so
        // where no line end comes within two bytes of the one before (CR,
        // LF, code byte), the entry ends at its fourth CR.
        const std::size_t lastCr = crMap_.FourthCr(p + 1);
        std::size_t q;
        if (lastCr + 1 < end) {
          q = lastCr + 1 + (data[lastCr + 1] == '\n' ? 1 : 0);
        } else {
          q = lineEnd(p + 1);
          for (int line = 0; line < 3 && q < end; ++line) q = lineEnd(q + 1);
        }
        if (q >= end || q > limit) break;
        p = q;
      } else {
        ++p;
      }
    }
    pos_ = p;
    if (sectionSeen) StartSection(lastSection);
  }

  // Most of a stretch without reading it: the walk moves at once to a line
  // it is sure to come to whatever it met before, found from the bytes just
  // before that line, and keeps the section line it is sure to have read
  // last. The line is one after a whole file entry as a cataloguer writes it
  // (see AfterWholeEntry); the section line is the last byte 6 of the
  // stretch, at the walk's position or after such an entry too (with no
  // byte 6 in the stretch the section stays as it is). False, with nothing
  // moved, where the bytes before limit do not show such a line.
  bool PassOverToEntryEnd(std::size_t limit, Span& lastSection, bool& sectionSeen) {
    const char* data = block_.Data();
    std::size_t next = kNoLine;
    // The last few lines before limit: a section line or two may stand
    // between the last whole entry and limit, and limit may fall inside an
    // entry.
    std::size_t line = limit + 2;
    for (int tries = 0; tries < 16 && next == kNoLine; ++tries) {
      const void* cr = line - 2 > pos_ ? memrchr(data + pos_, '\r', line - 2 - pos_) : nullptr;
      if (!cr) return false;
      line = static_cast<std::size_t>(static_cast<const char*>(cr) - data) + 2;
      if (AfterWholeEntry(data, pos_, line)) next = line;
    }
    if (next == kNoLine) return false;
    const void* six = memrchr(data + pos_, LineSection, next - pos_);
    if (six) {
      const std::size_t section = static_cast<std::size_t>(static_cast<const char*>(six) - data);
      if (section != pos_ && !AfterWholeEntry(data, pos_, section)) return false;
      // Its value ends at the first CR after it, which the entry after it
      // holds.
      const char* cr = static_cast<const char*>(std::memchr(data + section + 1, '\r', next - section - 1));
      const std::size_t value = static_cast<std::size_t>(cr - data) - section - 1;
      lastSection = Span{static_cast<uint32_t>(section + 1), static_cast<uint32_t>(std::min(value, kValueLimit))};
      sectionSeen = true;
    }
    pos_ = next;
    return true;
  }

  // True when the four lines before at (within [from, at)) are a whole file
  // entry: each opens after a CR LF, with the codes 7 8 9 10 in turn, and the
  // last three hold no byte 6 or 7 (at itself follows a CR LF). The walk,
  // coming from a unit start at from or before, reaches at as a unit start
  // whatever it met before: a stray byte or the end of a section line leave
  // it at the line of code 7, whose entry ends at at; an entry it is already
  // in ends at a CR LF of these lines, and the stray bytes of the rest of
  // them (no 6 or 7 among them) take it on to at; a section line ends at its
  // first CR, which is one of these or before them.
  static bool AfterWholeEntry(const char* data, std::size_t from, std::size_t at) {
    if (at < from + 2 || data[at - 2] != '\r' || data[at - 1] != '\n') return false;
    std::size_t lineEnd = at - 2;
    for (int code = LineDescription; code >= LineFileName; --code) {
      const void* cr = lineEnd > from ? memrchr(data + from, '\r', lineEnd - from) : nullptr;
      if (!cr) return false;
      const std::size_t start = static_cast<std::size_t>(static_cast<const char*>(cr) - data) + 2;
      if (start > lineEnd || data[start - 1] != '\n' || static_cast<unsigned char>(data[start]) != code) return false;
      if (code != LineFileName)
        for (std::size_t byte = start + 1; byte < lineEnd; ++byte)
          if (data[byte] == LineSection || data[byte] == LineFileName) return false;
      lineEnd = start - 2;
    }
    return true;
  }
  static constexpr std::size_t kNoLine = ~std::size_t{0};

  // The bulk of a long stretch as a cataloguer writes it, without the line
  // index: where every CR is followed by an LF and a line code, and the
  // codes follow each other as in whole file entries and section lines
  // (7 8 9 10 or 6, the stretch opening with 7 or 6), the units of the
  // stretch are exactly its lines that open with 7 or 6, so the walk can
  // move at once to the last such line a margin before limit and keep only
  // the last section line before it. PassOver takes the rest as before.
  // Most stretches are passed over from their last lines alone
  // (PassOverToEntryEnd); the codes of the stretch are gathered only where
  // those lines do not show where the walk stands. That needs the byte
  // compression of AVX-512 VBMI2; elsewhere it leaves pos_.
  void PassOverCleanLines(std::size_t limit, Span& lastSection, bool& sectionSeen) {
    if (limit < pos_ + 2 * kCleanMargin || PassOverToEntryEnd(limit - kCleanMargin, lastSection, sectionSeen)) return;
    if (!clean_.Usable()) return;
    const char* data = block_.Data();
    const std::size_t end = block_.End();
    clean_.Start(data, pos_, limit);
    clean_.Gather(data, limit - kCleanMargin, end);
    const auto found = clean_.Finish(data);
    if (!found.Clean || found.LastStart == CleanLines::kNone) return;
    // A section line as the last unit start is the walk's next step, and
    // makes any before it of no account.
    std::size_t section = found.LastSection;
    if (section == found.LastStart) section = CleanLines::kNone;
    else if (section == CleanLines::kNone && data[pos_] == LineSection) section = pos_;
    if (section != CleanLines::kNone) {
      // A clean section line ends at the first CR after it, before the
      // next unit.
      const char* cr = static_cast<const char*>(std::memchr(data + section + 1, '\r', found.LastStart - section - 1));
      const std::size_t value = static_cast<std::size_t>(cr - data) - section - 1;
      lastSection = Span{static_cast<uint32_t>(section + 1), static_cast<uint32_t>(std::min(value, kValueLimit))};
      sectionSeen = true;
    }
    pos_ = found.LastStart;
  }

  // PassOver over a regular stretch (see LineIndex): line j starts two bytes
  // after the CR of line j-1, so a unit's end is read from the index by its
  // code byte alone, and the walk from unit to unit does not wait for the
  // line ends it loads. Stops where PassOver stops; at a stray byte it says
  // so, and the general walk goes on from there.
  std::size_t PassOverLines(std::size_t limit, Span& lastSection, bool& sectionSeen, bool& stray) {
    const char* data = block_.Data();
    const std::size_t end = block_.End();
    const uint32_t* cr = lines_.Crs();
    const std::size_t count = lines_.Count();
    std::size_t j = 0, start = pos_;
    while (start < limit) {
      const unsigned char c = static_cast<unsigned char>(data[start]);
      if (c == LineFileName) {
        if (j + 3 >= count) break;
        const std::size_t next = std::size_t{cr[j + 3]} + 2;
        if (next >= end || next > limit) break;
        j += 4;
        start = next;
      } else if (c == LineSection) {
        if (j >= count) break;
        const std::size_t next = std::size_t{cr[j]} + 2;
        if (next >= end) break;
        lastSection = Span{static_cast<uint32_t>(start + 1),
                           static_cast<uint32_t>(std::min(next - 2 - start - 1, kValueLimit))};
        sectionSeen = true;
        j += 1;
        start = next;
      } else {
        stray = true;
        break;
      }
    }
    return start;
  }

  // The CRs of a stretch of the block in order, where the stretch is
  // regular: every CR is followed by an LF (but one in the block's last byte)
  // and none stands within two bytes of the one before, as in a cataloguer's
  // lines, so that every line after the first starts two bytes after a CR
  // with a code byte that is no CR.
  class LineIndex {
   public:
    // Indexes the CRs of [from, to) of data, whose block ends at end; false
    // when the stretch is not regular.
    bool Map(const char* data, std::size_t from, std::size_t to, std::size_t end) {
      crs_.Reserve(to - from + 72);
      uint32_t* out = crs_.data();
      std::size_t at = from;
      bool regular = wide_ ? MapWide(data, at, to, end, out) : MapNarrow(data, at, to, end, out);
      for (; at < to; ++at) {
        if (data[at] != '\r') continue;
        *out++ = static_cast<uint32_t>(at);
        if (at + 1 < end && data[at + 1] != '\n') regular = false;
        if (at + 2 < end && data[at + 2] == '\r') regular = false;
      }
      count_ = static_cast<std::size_t>(out - crs_.data());
      return regular;
    }

    const uint32_t* Crs() const { return crs_.data(); }
    std::size_t Count() const { return count_; }

   private:
    // The CRs of the bits of mask, positions from base, written to out:
    // three are written whatever the count, which is mostly none to two.
    template <typename Mask>
    static uint32_t* Extract(Mask mask, std::size_t base, uint32_t* out) {
      const int n = std::popcount(mask);
      for (int i = 0; i < 3; ++i) {
        out[i] = static_cast<uint32_t>(base + static_cast<std::size_t>(std::countr_zero(mask)));
        mask &= mask - 1;
      }
      for (int i = 3; i < n; ++i) {
        out[i] = static_cast<uint32_t>(base + static_cast<std::size_t>(std::countr_zero(mask)));
        mask &= mask - 1;
      }
      return out + n;
    }

    // Sixteen or 32 bytes a step while the bytes two past the step are in
    // the block: the CRs of the step, each checked against the byte after
    // it (an LF) and the one after that (no CR). Leaves at where it stopped.
    static bool MapNarrow(const char* data, std::size_t& at, std::size_t to, std::size_t end, uint32_t*& out) {
#if defined(__SSE2__)
      const __m128i crs = _mm_set1_epi8('\r'), lfs = _mm_set1_epi8('\n');
      __m128i wrong = _mm_setzero_si128();
      for (; at + 16 <= to && at + 18 <= end; at += 16) {
        auto load = [&](std::size_t i) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i)); };
        const __m128i cr = _mm_cmpeq_epi8(load(at), crs);
        const __m128i lf1 = _mm_cmpeq_epi8(load(at + 1), lfs), cr2 = _mm_cmpeq_epi8(load(at + 2), crs);
        wrong = _mm_or_si128(wrong, _mm_and_si128(cr, _mm_or_si128(_mm_andnot_si128(lf1, cr), cr2)));
        out = Extract(static_cast<uint32_t>(_mm_movemask_epi8(cr)), at, out);
      }
      return _mm_movemask_epi8(wrong) == 0;
#else
      (void)data, (void)at, (void)to, (void)end, (void)out;
      return true;
#endif
    }
#if defined(__x86_64__)
    __attribute__((target("avx2,popcnt,bmi"))) static bool MapWide(const char* data, std::size_t& from,
                                                                          std::size_t to, std::size_t end,
                                                                          uint32_t*& into) {
      // Kept in registers: the stores through out cannot change them.
      std::size_t at = from;
      uint32_t* out = into;
      const __m256i crs = _mm256_set1_epi8('\r'), lfs = _mm256_set1_epi8('\n');
      __m256i wrong = _mm256_setzero_si256();
      auto half = [&](std::size_t i) __attribute__((target("avx2,popcnt,bmi"))) {
        const __m256i cr = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i)), crs);
        const __m256i lf1 = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 1)), lfs);
        const __m256i cr2 = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 2)), crs);
        wrong = _mm256_or_si256(wrong, _mm256_and_si256(cr, _mm256_or_si256(_mm256_andnot_si256(lf1, cr), cr2)));
        return uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(cr))};
      };
      for (; at + 64 <= to && at + 66 <= end; at += 64) {
        uint64_t mask = half(at) | half(at + 32) << 32;
        const int n = static_cast<int>(_mm_popcnt_u64(mask));
        // Four written whatever the count, which is mostly one to three.
        for (int i = 0; i < 4; ++i) {
          out[i] = static_cast<uint32_t>(at + _tzcnt_u64(mask));
          mask = _blsr_u64(mask);
        }
        for (int i = 4; i < n; ++i) {
          out[i] = static_cast<uint32_t>(at + _tzcnt_u64(mask));
          mask = _blsr_u64(mask);
        }
        out += n;
      }
      from = at;
      into = out;
      return _mm256_testz_si256(wrong, wrong);
    }
#else
    static bool MapWide(const char*, std::size_t&, std::size_t, std::size_t, uint32_t*&) { return true; }
#endif

    const bool wide_ = WidestVectors() >= VectorLevel::Avx2;

    Positions crs_;
    std::size_t count_ = 0;
  };
  LineIndex lines_;

  // The check of PassOverCleanLines: the code after every CR of a stretch,
  // gathered in order by byte compression, then each against the one before.
  class CleanLines {
   public:
    static constexpr std::size_t kNone = ~std::size_t{0};
    struct Found {
      bool Clean = false;
      // Line starts after a CR of the stretch: the last with code 7 or 6,
      // the last with 6 (kNone: none).
      std::size_t LastStart = kNone, LastSection = kNone;
    };

    bool Usable() const { return usable_; }

    // Starts on the stretch from from, a unit start of data, to be gathered
    // no further than to.
    void Start(const char* data, std::size_t from, std::size_t to) {
      codes_.Reserve(to - from + 128);
      codes_.data()[0] = static_cast<unsigned char>(data[from]);
      from_ = at_ = from;
      count_ = 1;
      wrong_ = carried_ = 0;
      lastSection_ = kNone;
    }

    // Gathers whole steps of 64 bytes up to to (and two bytes after them
    // in the block).
    void Gather(const char* data, std::size_t to, std::size_t end) {
#if defined(__x86_64__)
      GatherSteps(data, to, end);
#else
      (void)data, (void)to, (void)end;
#endif
    }

    // The verdict on what was gathered.
    Found Finish(const char* data) {
      Found found;
#if defined(__x86_64__)
      if (at_ == from_) return found;
      unsigned char* out = codes_.data() + count_;
      // The CRs in the last two bytes: their LF and code follow the step (a
      // section line there is the last unit start, taken by the walk).
      for (std::size_t last = at_ - 2; last < at_; ++last) {
        if (!((carried_ >> (last + 64 - at_)) & 1)) continue;
        if (data[last + 1] != '\n') wrong_ = 1;
        *out++ = static_cast<unsigned char>(data[last + 2]);
      }
      if (wrong_) return found;
      found.Clean = Follow(codes_.data(), static_cast<std::size_t>(out - codes_.data()));
      found.LastSection = lastSection_;
      // The last unit start after a CR of the stretch: the stretch is clean,
      // so it is at most a few lines back.
      for (std::size_t cr = at_; found.Clean && cr-- > from_;)
        if (data[cr] == '\r' && (data[cr + 2] == LineSection || data[cr + 2] == LineFileName)) {
          found.LastStart = cr + 2;
          break;
        }
#else
      (void)data;
#endif
      return found;
    }

   private:
#if defined(__x86_64__)
    // Steps of 64 bytes from at_, each one load: the LF after a CR and the
    // code after that are found in the same 64 bytes by the masks shifted,
    // those of the last two CRs of a step in the next one. The code after
    // each CR is written to codes_, and the last section line kept.
    // GCC 12 warns, wrongly, that the undefined upper half its own header
    // gives the 256-bit extract may be used; nothing here reads it.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
    __attribute__((target("avx512f,avx512bw,avx512vbmi2,popcnt,lzcnt"))) void GatherSteps(const char* data,
                                                                                         std::size_t to,
                                                                                         std::size_t end) {
      const __m512i crs = _mm512_set1_epi8('\r'), lfs = _mm512_set1_epi8('\n');
      const __m512i section = _mm512_set1_epi8(LineSection);
      // Where the steps end: every bound in one, held in a register (the
      // stores of codes may alias anything, so nothing is read from memory
      // in the loop).
      const std::size_t steps = std::min(to, end >= 2 ? end - 2 : 0);
      unsigned char* out = codes_.data() + count_;
      uint64_t wrong = wrong_, carried = carried_;
      std::size_t at = at_, lastSection = lastSection_;
      for (; at + 64 <= steps; at += 64) {
        const __m512i bytes = _mm512_loadu_si512(data + at);
        const uint64_t cr = _mm512_cmpeq_epi8_mask(bytes, crs);
        const uint64_t lf = _mm512_cmpeq_epi8_mask(bytes, lfs);
        wrong |= ((cr << 1) | (carried >> 63)) & ~lf;
        const uint64_t codeAt = (cr << 2) | (carried >> 62);
        // A clean line has at least three bytes, so a step holds at most 22
        // codes: half the compressed vector is stored, and more is wrong.
        const uint64_t taken = _mm_popcnt_u64(codeAt);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                            _mm512_extracti64x4_epi64(_mm512_maskz_compress_epi8(codeAt, bytes), 0));
        wrong |= taken > 32;
        out += taken;
        if (const uint64_t sections = _mm512_mask_cmpeq_epi8_mask(codeAt, bytes, section))
          lastSection = at + 63 - _lzcnt_u64(sections);
        carried = cr;
      }
      lastSection_ = lastSection;
      count_ = static_cast<std::size_t>(out - codes_.data());
      wrong_ = wrong;
      carried_ = carried;
      at_ = at;
    }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

    // True when the codes follow as whole entries and section lines do:
    // the first 6 or 7, after 7 an 8, after 8 a 9, after 9 a 10, after 10
    // or 6 a 6 or 7.
    __attribute__((target("avx512f,avx512bw"))) static bool Follow(const unsigned char* codes, std::size_t count) {
      if (codes[0] != LineSection && codes[0] != LineFileName) return false;
      const __m512i six = _mm512_set1_epi8(LineSection), seven = _mm512_set1_epi8(LineFileName);
      const __m512i ten = _mm512_set1_epi8(LineDescription), one = _mm512_set1_epi8(1);
      std::size_t i = 1;
      for (; i + 64 <= count; i += 64) {
        const __m512i now = _mm512_loadu_si512(codes + i), before = _mm512_loadu_si512(codes + i - 1);
        const __mmask64 unitEnded = _mm512_cmpeq_epi8_mask(before, six) | _mm512_cmpeq_epi8_mask(before, ten);
        const __mmask64 unitStarts = _mm512_cmpeq_epi8_mask(now, six) | _mm512_cmpeq_epi8_mask(now, seven);
        const __mmask64 inEntry = _mm512_cmplt_epu8_mask(_mm512_sub_epi8(before, seven), _mm512_set1_epi8(3)) &
                                  _mm512_cmpeq_epi8_mask(now, _mm512_add_epi8(before, one));
        if (~((unitEnded & unitStarts) | (~unitEnded & inEntry))) return false;
      }
      for (; i < count; ++i) {
        const unsigned before = codes[i - 1], now = codes[i];
        const bool ok = before == LineSection || before == LineDescription
                            ? now == LineSection || now == LineFileName
                            : before >= LineFileName && before < LineDescription && now == before + 1;
        if (!ok) return false;
      }
      return true;
    }
#endif

    const bool usable_ = HasByteCompression();
    Room<unsigned char> codes_;
    std::size_t from_ = 0, at_ = 0, count_ = 0;
    uint64_t wrong_ = 0, carried_ = 0;
    std::size_t lastSection_ = kNone;
  };
  CleanLines clean_;
  // What PassOver leaves to the exact line walk at the end of a stretch.
  static constexpr std::size_t kCleanMargin = 64;

  // The CRs of a stretch of the block as bits, 64 bytes a word, made
  // sixteen bytes at a time.
  class CrMap {
   public:
    // Maps [from, to) of data.
    void Map(const char* data, std::size_t from, std::size_t to) {
      from_ = from;
      to_ = to;
      // Two words more, so that a window of 128 bits can always be read.
      words_.assign((to - from + 63) / 64 + 2, 0);
      std::size_t at = from;
      uint64_t* word = words_.data();
#if defined(__SSE2__)
      const __m128i cr = _mm_set1_epi8('\r');
      auto bits16 = [&](std::size_t i) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + i));
        return uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, cr)))};
      };
      for (; at + 64 <= to; at += 64)
        *word++ = bits16(0) | bits16(16) << 16 | bits16(32) << 32 | bits16(48) << 48;
#endif
      for (; at < to; ++at)
        if (data[at] == '\r') words_[(at - from) / 64] |= uint64_t{1} << ((at - from) % 64);
    }

    // The first CR at or after at, or the end of the block when none is
    // mapped there.
    std::size_t Next(std::size_t at) const {
      if (at >= to_) return kNone;
      std::size_t i = at - from_, w = i / 64;
      uint64_t bits = words_[w] & (~uint64_t{0} << (i % 64));
      while (!bits) {
        if (++w * 64 >= to_ - from_) return kNone;
        bits = words_[w];
      }
      return from_ + w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits));
    }

    // The fourth CR from at, where no CR among the first four stands within
    // two bytes of the one before (so the line starts between them are no
    // CR, and a cataloguer's four lines of a file entry end there), all
    // within 128 bytes; kNone otherwise.
    std::size_t FourthCr(std::size_t at) const {
      if (at >= to_) return kNone;
      const std::size_t i = at - from_, w = i / 64, shift = i % 64;
      using Bits = unsigned __int128;
      Bits window = ((Bits{words_[w + 1]} << 64) | words_[w]) >> shift;
      if (shift) window |= Bits{words_[w + 2]} << (128 - shift);
      Bits rest = window;
      for (int n = 0; n < 3; ++n) rest &= rest - 1;
      if (!rest) return kNone;
      const uint64_t low = static_cast<uint64_t>(rest), high = static_cast<uint64_t>(rest >> 64);
      const std::size_t fourth = low ? static_cast<std::size_t>(__builtin_ctzll(low))
                                     : 64 + static_cast<std::size_t>(__builtin_ctzll(high));
      const Bits close = window & ((window >> 1) | (window >> 2));
      if (close & ((Bits{1} << fourth) - 1)) return kNone;
      return at + fourth < to_ ? at + fourth : kNone;
    }

    static constexpr std::size_t kNone = ~std::size_t{0} >> 1;

   private:
    std::size_t from_ = 0, to_ = 0;
    std::vector<uint64_t> words_;
  };
  CrMap crMap_;

  // Every item of the round against every term.
  void DecideRound() {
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

 public:
  // An occurrence of term g starting at at (relative to the round),
  // letters compared without regard to case. The occurrences come in order of
  // their start, so the item they may lie in moves forward only.
  void Found(unsigned g, std::size_t at) {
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

 private:
  bool Separator(std::size_t at, bool magic) const {
    unsigned char c = static_cast<unsigned char>(block_.Data()[at]);
    return IsWordSeparator(static_cast<char>(magic ? c : UpperByte(c)));
  }

  // The KEYWORD test on the first occurrence in the description.
  bool WordAt(const Item& item, std::size_t at, std::size_t size) const {
    if (at > item.Description.At && !Separator(at - 1, item.Magic)) return false;
    if (at + size < item.Description.End() && !Separator(at + size, item.Magic)) return false;
    return true;
  }

  ListItem Shown(const Item& item) const {
    const Section& section = sections_[item.Section];
    return ListItem{item.Magic, section.Id, section.Name, View(item.Name), View(item.Length), View(item.Date),
                    View(item.Description)};
  }

  void DecideTouched() {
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

  // The empty term stands at the start of every text that is not empty.
  void DecideEmptyTerm() {
    const TermGroup& group = results_.Groups()[static_cast<std::size_t>(emptyGroup_)];
    for (const Item& item : items_) {
      bool inName = item.Name.Size > 0, inDescription = item.Description.Size > 0;
      bool word = inDescription && Separator(item.Description.At, item.Magic);
      if (inName || inDescription) results_.GroupHits(group, inName, inDescription, word, Shown(item));
    }
  }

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

  // The groups with an occurrence in the item under the cursor.
  std::size_t cursor_ = 0;
  uint64_t visit_ = 1;              // counts the items the cursor has stood on
  std::vector<uint64_t> visitOf_;   // per group: the visit of its last occurrence
  std::vector<unsigned> touched_;
  std::vector<bool> inName_, inDescription_;
  std::vector<std::size_t> firstInDescription_;
};

// A term the matcher looks for: one that can lie inside a value. A value holds
// no CR and no Ctrl-Z and is at most kValueLimit bytes, and the empty term is
// decided without the matcher.
bool Searchable(const std::string& term) {
  return !term.empty() && term.size() <= kValueLimit && term.find('\r') == std::string::npos &&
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
