// Passing over the stretches of a list that cannot hold a hit: the first
// occurrence of any term is looked for ahead of the walk, and the units
// before it are stepped over by their line ends alone.
#include "service/search/pass_over.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/bytescan.h"
#include "filelists/format.h"
#include "service/search/block_walk.h"

namespace zlx::search {

void BlockWalk::ProbeAhead() {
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

void BlockWalk::PassOver(std::size_t limit) {
  const char* data = block_.Data();
  const std::size_t end = block_.End();
  const std::size_t to = std::min(end, limit + 1);
  Span lastSection;
  bool sectionSeen = false;
  PassOverToLastEntry(limit, lastSection, sectionSeen);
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
      lastSection = Span{static_cast<uint32_t>(p + 1), static_cast<uint32_t>(std::min(cr - p - 1, kMaxListValue))};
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

bool BlockWalk::PassOverToEntryEnd(std::size_t limit, Span& lastSection, bool& sectionSeen) {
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
    lastSection = Span{static_cast<uint32_t>(section + 1), static_cast<uint32_t>(std::min(value, kMaxListValue))};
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
bool BlockWalk::AfterWholeEntry(const char* data, std::size_t from, std::size_t at) {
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

void BlockWalk::PassOverToLastEntry(std::size_t limit, Span& lastSection, bool& sectionSeen) {
  if (limit >= pos_ + 2 * kEndMargin) PassOverToEntryEnd(limit - kEndMargin, lastSection, sectionSeen);
}

std::size_t BlockWalk::PassOverLines(std::size_t limit, Span& lastSection, bool& sectionSeen, bool& stray) {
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
                         static_cast<uint32_t>(std::min(next - 2 - start - 1, kMaxListValue))};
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

bool LineIndex::Map(const char* data, std::size_t from, std::size_t to, std::size_t end) {
  crs_.Reserve(to - from + kIndexSlack);
  uint32_t* out = crs_.data();
  const bool regular = IndexLineEnds(data, from, to, end, out);
  count_ = static_cast<std::size_t>(out - crs_.data());
  return regular;
}

void CrMap::Map(const char* data, std::size_t from, std::size_t to) {
  from_ = from;
  to_ = to;
  // Two words more, so that a window of 128 bits can always be read.
  words_.assign((to - from + 63) / 64 + 2, 0);
  MapCrs(data, from, to, words_.data());
}

std::size_t CrMap::Next(std::size_t at) const {
  if (at >= to_) return kNone;
  std::size_t i = at - from_, w = i / 64;
  uint64_t bits = words_[w] & (~uint64_t{0} << (i % 64));
  while (!bits) {
    if (++w * 64 >= to_ - from_) return kNone;
    bits = words_[w];
  }
  return from_ + w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits));
}

std::size_t CrMap::FourthCr(std::size_t at) const {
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

}  // namespace zlx::search
