// Passing over the stretches of a list that cannot hold a hit: the first
// occurrence of any term is looked for ahead of the walk, and the units
// before it are stepped over by their line ends alone.
#include "service/search/pass_over.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

void BlockWalk::PassOverCleanLines(std::size_t limit, Span& lastSection, bool& sectionSeen) {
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

bool LineIndex::Map(const char* data, std::size_t from, std::size_t to, std::size_t end) {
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

template <typename Mask>
uint32_t* LineIndex::Extract(Mask mask, std::size_t base, uint32_t* out) {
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

bool LineIndex::MapNarrow(const char* data, std::size_t& at, std::size_t to, std::size_t end, uint32_t*& out) {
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
__attribute__((target("avx2,popcnt,bmi"))) bool LineIndex::MapWide(const char* data, std::size_t& from,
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
bool LineIndex::MapWide(const char*, std::size_t&, std::size_t, std::size_t, uint32_t*&) { return true; }
#endif

void CleanLines::Start(const char* data, std::size_t from, std::size_t to) {
  codes_.Reserve(to - from + 128);
  codes_.data()[0] = static_cast<unsigned char>(data[from]);
  from_ = at_ = from;
  count_ = 1;
  wrong_ = carried_ = 0;
  lastSection_ = kNone;
}

void CleanLines::Gather(const char* data, std::size_t to, std::size_t end) {
#if defined(__x86_64__)
  GatherSteps(data, to, end);
#else
  (void)data, (void)to, (void)end;
#endif
}

CleanLines::Found CleanLines::Finish(const char* data) {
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
__attribute__((target("avx512f,avx512bw,avx512vbmi2,popcnt,lzcnt"))) void CleanLines::GatherSteps(const char* data,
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
__attribute__((target("avx512f,avx512bw"))) bool CleanLines::Follow(const unsigned char* codes, std::size_t count) {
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

void CrMap::Map(const char* data, std::size_t from, std::size_t to) {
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
