// The byte kernels, each as a portable body and the vector bodies that give
// the same result faster; the only place outside the term matcher where
// vector instructions are written.
#include "core/bytescan.h"

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "core/vectors.h"

namespace zlx {

namespace {

constexpr char kCr = '\r';
constexpr char kCtrlZ = 26;  // ends a list wherever it stands

// ---- CR index ------------------------------------------------------------

uint32_t* IndexCrsPortable(const char* data, std::size_t at, std::size_t to, uint32_t* out) {
  for (; at < to; ++at)
    if (data[at] == kCr) *out++ = static_cast<uint32_t>(at);
  return out;
}

#if defined(__SSE2__)
// Sixteen bytes a step.
uint32_t* IndexCrsSse2(const char* data, std::size_t at, std::size_t to, uint32_t* out) {
  const __m128i cr = _mm_set1_epi8(kCr);
  for (; at + 16 <= to; at += 16) {
    unsigned mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at)), cr)));
    while (mask) {
      *out++ = static_cast<uint32_t>(at + static_cast<std::size_t>(__builtin_ctz(mask)));
      mask &= mask - 1;
    }
  }
  return IndexCrsPortable(data, at, to, out);
}
#endif

// ---- CR index of a regular stretch ----------------------------------------

// The CRs of [at, to) one byte at a time, each judged by the two bytes
// after it where they lie before end.
bool LineEndsPortable(const char* data, std::size_t at, std::size_t to, std::size_t end, uint32_t*& out) {
  bool regular = true;
  for (; at < to; ++at) {
    if (data[at] != kCr) continue;
    *out++ = static_cast<uint32_t>(at);
    if (at + 1 < end && data[at + 1] != '\n') regular = false;
    if (at + 2 < end && data[at + 2] == kCr) regular = false;
  }
  return regular;
}

#if defined(__SSE2__)
// The CRs of the bits of mask, positions from base, written to out:
// three are written whatever the count, which is mostly none to two.
uint32_t* Extract(uint32_t mask, std::size_t base, uint32_t* out) {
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

// Sixteen bytes a step while the bytes two past the step are in the block:
// the CRs of the step, each checked against the byte after it (an LF) and
// the one after that (no CR); the rest by the portable body.
bool LineEndsSse2(const char* data, std::size_t at, std::size_t to, std::size_t end, uint32_t*& out) {
  const __m128i crs = _mm_set1_epi8(kCr), lfs = _mm_set1_epi8('\n');
  __m128i wrong = _mm_setzero_si128();
  for (; at + 16 <= to && at + 18 <= end; at += 16) {
    auto load = [&](std::size_t i) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i)); };
    const __m128i cr = _mm_cmpeq_epi8(load(at), crs);
    const __m128i lf1 = _mm_cmpeq_epi8(load(at + 1), lfs), cr2 = _mm_cmpeq_epi8(load(at + 2), crs);
    wrong = _mm_or_si128(wrong, _mm_and_si128(cr, _mm_or_si128(_mm_andnot_si128(lf1, cr), cr2)));
    out = Extract(static_cast<uint32_t>(_mm_movemask_epi8(cr)), at, out);
  }
  const bool regular = _mm_movemask_epi8(wrong) == 0;
  return LineEndsPortable(data, at, to, end, out) && regular;
}
#endif

#if defined(__x86_64__)
// 64 bytes a step in two halves of 32.
__attribute__((target("avx2,popcnt,bmi"))) bool LineEndsAvx2(const char* data, std::size_t at, std::size_t to,
                                                               std::size_t end, uint32_t*& into) {
  // Kept in a register: the stores through out cannot change it.
  uint32_t* out = into;
  const __m256i crs = _mm256_set1_epi8(kCr), lfs = _mm256_set1_epi8('\n');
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
  into = out;
  const bool regular = _mm256_testz_si256(wrong, wrong);
  return LineEndsPortable(data, at, to, end, into) && regular;
}
#endif

// ---- CR map ----------------------------------------------------------------

void MapCrsPortable(const char* data, std::size_t at, std::size_t from, std::size_t to, uint64_t* words) {
  for (; at < to; ++at)
    if (data[at] == kCr) words[(at - from) / 64] |= uint64_t{1} << ((at - from) % 64);
}

#if defined(__SSE2__)
// A word of 64 bytes in four steps of sixteen.
void MapCrsSse2(const char* data, std::size_t from, std::size_t to, uint64_t* words) {
  std::size_t at = from;
  uint64_t* word = words;
  const __m128i cr = _mm_set1_epi8(kCr);
  auto bits16 = [&](std::size_t i) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + i));
    return uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, cr)))};
  };
  for (; at + 64 <= to; at += 64) *word++ = bits16(0) | bits16(16) << 16 | bits16(32) << 32 | bits16(48) << 48;
  MapCrsPortable(data, at, from, to, words);
}
#endif

// ---- Line bytes of whole words ---------------------------------------------

uint64_t ByteBitsPortable(const char* p, char c) {
  uint64_t bits = 0;
  for (unsigned i = 0; i < 64; ++i)
    if (p[i] == c) bits |= uint64_t{1} << i;
  return bits;
}

uint64_t ControlBitsPortable(const char* p) {
  uint64_t bits = 0;
  for (unsigned i = 0; i < 64; ++i)
    if (static_cast<unsigned char>(p[i]) < 32 && p[i] != '\t') bits |= uint64_t{1} << i;
  return bits;
}

std::size_t LineBytesPortable(const char* data, std::size_t from, std::size_t words, uint64_t* crs,
                              uint64_t* controls) {
  for (std::size_t w = from; w < words; ++w) {
    const char* p = data + w * 64;
    crs[w] = ByteBitsPortable(p, kCr);
    controls[w] = ControlBitsPortable(p);
    if (ByteBitsPortable(p, kCtrlZ) != 0) [[unlikely]]
      return w;
  }
  return words;
}

#if defined(__SSE2__)
// Masks of the sixteen bytes at p: bit i for byte i.
unsigned ByteMask(const char* p, char c) {
  return static_cast<unsigned>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _mm_set1_epi8(c))));
}

uint64_t ByteBitsSse2(const char* p, char c) {
  return ByteMask(p, c) | uint64_t{ByteMask(p + 16, c)} << 16 | uint64_t{ByteMask(p + 32, c)} << 32 |
         uint64_t{ByteMask(p + 48, c)} << 48;
}

bool AnyByteSse2(const char* p, char c) {
  const __m128i v = _mm_set1_epi8(c);
  auto eq = [&](int at) { return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at)), v); };
  return _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(eq(0), eq(16)), _mm_or_si128(eq(32), eq(48)))) != 0;
}

uint64_t ControlBitsSse2(const char* p) {
  auto bits = [&](int at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    return static_cast<uint64_t>(
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(31)), v))) &
        ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\t')))));
  };
  return bits(0) | bits(16) << 16 | bits(32) << 32 | bits(48) << 48;
}

std::size_t LineBytesSse2(const char* data, std::size_t from, std::size_t words, uint64_t* crs, uint64_t* controls) {
  for (std::size_t w = from; w < words; ++w) {
    const char* p = data + w * 64;
    crs[w] = ByteBitsSse2(p, kCr);
    controls[w] = ControlBitsSse2(p);
    if (AnyByteSse2(p, kCtrlZ)) [[unlikely]]
      return w;
  }
  return words;
}
#endif

#if defined(__x86_64__)
// 64 bytes a step in two 32-byte compares.
__attribute__((target("avx2"))) std::size_t LineBytesAvx2(const char* data, std::size_t from, std::size_t words,
                                                         uint64_t* crs, uint64_t* controls) {
  const __m256i cr = _mm256_set1_epi8(kCr), stop = _mm256_set1_epi8(kCtrlZ);
  const __m256i top = _mm256_set1_epi8(31), tab = _mm256_set1_epi8('\t');
  for (std::size_t w = from; w < words; ++w) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + w * 64));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + w * 64 + 32));
    crs[w] = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, cr))) |
             uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, cr)))} << 32;
    // Bytes up to 31 (the minimum with 31 is the byte itself), tabs left out.
    const __m256i lowA = _mm256_andnot_si256(_mm256_cmpeq_epi8(a, tab), _mm256_cmpeq_epi8(_mm256_min_epu8(a, top), a));
    const __m256i lowB = _mm256_andnot_si256(_mm256_cmpeq_epi8(b, tab), _mm256_cmpeq_epi8(_mm256_min_epu8(b, top), b));
    controls[w] = static_cast<uint32_t>(_mm256_movemask_epi8(lowA)) |
                  uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(lowB))} << 32;
    const __m256i stops = _mm256_or_si256(_mm256_cmpeq_epi8(a, stop), _mm256_cmpeq_epi8(b, stop));
    if (!_mm256_testz_si256(stops, stops)) [[unlikely]]
      return w;
  }
  return words;
}
#endif

// ---- The n-th CR -------------------------------------------------------------

std::size_t PastCrPortable(std::string_view text, std::size_t at, int wanted, int& found) {
  for (; at < text.size(); ++at)
    if (text[at] == kCr && ++found == wanted) return at + 1;
  return text.size();
}

#if defined(__SSE2__)
// 64 bytes are counted at once while the wanted CR lies further on, then
// found sixteen bytes a step: result lines are short, and a call per line
// (later, a bit count per sixteen bytes) was a fair part of copying them.
std::size_t PastCrSse2(std::string_view text, int wanted, int& found) {
  const char* data = text.data();
  std::size_t at = 0;
  const __m128i cr = _mm_set1_epi8(kCr);
  auto crs = [&](std::size_t from) {  // 0xff in each byte that is a CR
    return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from)), cr);
  };
  for (; at + 64 <= text.size(); at += 64) {
    // Each byte of the sum counts the CRs of its place in the four steps.
    const __m128i sum = _mm_sub_epi8(_mm_sub_epi8(_mm_setzero_si128(), _mm_add_epi8(crs(at), crs(at + 16))),
                                     _mm_add_epi8(crs(at + 32), crs(at + 48)));
    const __m128i halves = _mm_sad_epu8(sum, _mm_setzero_si128());
    const int here = _mm_cvtsi128_si32(halves) + _mm_extract_epi16(halves, 4);
    if (found + here >= wanted) break;
    found += here;
  }
  for (; at + 16 <= text.size(); at += 16) {
    unsigned mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at)), cr)));
    const int here = std::popcount(mask);
    if (found + here < wanted) {
      found += here;
      continue;
    }
    for (; found + 1 < wanted; ++found) mask &= mask - 1;
    ++found;
    return at + static_cast<std::size_t>(std::countr_zero(mask)) + 1;
  }
  return PastCrPortable(text, at, wanted, found);
}
#endif

// ---- Value end ---------------------------------------------------------------

const char* ValueEndPortable(const char* at, const char* end, bool& special) {
  for (; at < end; ++at) {
    const unsigned char c = static_cast<unsigned char>(*at);
    if (c == kCr || c == kCtrlZ) return at;
    special = special || IsMarkedByte(c);
  }
  return end;
}

#if defined(__SSE2__)
// Sixteen bytes a step: the mask of the ends and that of the marked bytes.
const char* ValueEndSse2(const char* at, const char* end, bool& special) {
  const __m128i cr = _mm_set1_epi8(kCr), sub = _mm_set1_epi8(kCtrlZ), blank = _mm_set1_epi8(0x20),
                del = _mm_set1_epi8(0x7F), quote = _mm_set1_epi8('"'), amp = _mm_set1_epi8('&'),
                apos = _mm_set1_epi8('\''), lt = _mm_set1_epi8('<'), gt = _mm_set1_epi8('>'),
                backslash = _mm_set1_epi8('\\');
  for (; end - at >= 16; at += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const unsigned ends = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, sub))));
    // Signed: bytes from 128 up count as below the blank.
    __m128i odd = _mm_or_si128(_mm_cmplt_epi8(v, blank), _mm_cmpeq_epi8(v, del));
    odd = _mm_or_si128(odd, _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, amp)));
    odd = _mm_or_si128(odd, _mm_or_si128(_mm_cmpeq_epi8(v, apos), _mm_cmpeq_epi8(v, lt)));
    odd = _mm_or_si128(odd, _mm_or_si128(_mm_cmpeq_epi8(v, gt), _mm_cmpeq_epi8(v, backslash)));
    const unsigned odds = static_cast<unsigned>(_mm_movemask_epi8(odd));
    if (ends != 0) {
      const unsigned before = (1u << __builtin_ctz(ends)) - 1;
      special = special || (odds & before) != 0;
      return at + __builtin_ctz(ends);
    }
    special = special || odds != 0;
  }
  return ValueEndPortable(at, end, special);
}
#endif

#if defined(__x86_64__)
// The same 32 bytes a step, the marked bytes found by their two halves:
// each half looks up the classes of byte it can belong to, and a byte is
// marked when its halves share one (controls and bytes from 128 up by
// their high half alone; the marks and DEL by both).
__attribute__((target("avx2,popcnt,bmi"))) const char* ValueEndAvx2(const char* at, const char* end,
                                                                     bool& special) {
  enum : char { kAnyLow = 1, kRow2 = 2, kRow3 = 4, kRow5 = 8, kRow7 = 16 };
  // By the low half: '"' '&' '\'' in row 2, '<' '>' in row 3, '\\' in row 5, DEL in row 7.
  const __m256i byLow = _mm256_setr_epi8(
      kAnyLow, kAnyLow, kAnyLow | kRow2, kAnyLow, kAnyLow, kAnyLow, kAnyLow | kRow2, kAnyLow | kRow2, kAnyLow,
      kAnyLow, kAnyLow, kAnyLow, kAnyLow | kRow3 | kRow5, kAnyLow, kAnyLow | kRow3, kAnyLow | kRow7, kAnyLow,
      kAnyLow, kAnyLow | kRow2, kAnyLow, kAnyLow, kAnyLow, kAnyLow | kRow2, kAnyLow | kRow2, kAnyLow, kAnyLow,
      kAnyLow, kAnyLow, kAnyLow | kRow3 | kRow5, kAnyLow, kAnyLow | kRow3, kAnyLow | kRow7);
  const __m256i byHigh = _mm256_setr_epi8(kAnyLow, kAnyLow, kRow2, kRow3, 0, kRow5, 0, kRow7, kAnyLow, kAnyLow,
                                          kAnyLow, kAnyLow, kAnyLow, kAnyLow, kAnyLow, kAnyLow, kAnyLow, kAnyLow,
                                          kRow2, kRow3, 0, kRow5, 0, kRow7, kAnyLow, kAnyLow, kAnyLow, kAnyLow,
                                          kAnyLow, kAnyLow, kAnyLow, kAnyLow);
  const __m256i cr = _mm256_set1_epi8(kCr), sub = _mm256_set1_epi8(kCtrlZ), nibble = _mm256_set1_epi8(0x0F),
                zero = _mm256_setzero_si256();
  for (; end - at >= 32; at += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const uint32_t ends =
        static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(v, cr), _mm256_cmpeq_epi8(v, sub))));
    const __m256i low = _mm256_shuffle_epi8(byLow, _mm256_and_si256(v, nibble));
    const __m256i high = _mm256_shuffle_epi8(byHigh, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble));
    // The bytes of no class, inverted below.
    const uint32_t odds =
        ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(low, high), zero)));
    if (ends != 0) {
      const uint32_t first = _tzcnt_u32(ends);
      special = special || (odds & ((uint32_t{1} << first) - 1)) != 0;
      return at + first;
    }
    special = special || odds != 0;
  }
  return ValueEndSse2(at, end, special);
}
#endif

// ---- The first control byte ---------------------------------------------------

std::size_t FirstControlBytePortable(std::string_view text, std::size_t at) {
  for (; at < text.size(); ++at)
    if (static_cast<unsigned char>(text[at]) < 32) return at;
  return text.size();
}

#if defined(__SSE2__)
// Sixteen bytes a step: a byte up to 31 is its minimum with 31.
std::size_t FirstControlByteSse2(std::string_view text) {
  const char* p = text.data();
  const __m128i top = _mm_set1_epi8(31);
  std::size_t at = 0;
  for (; at + 16 <= text.size(); at += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    const unsigned low = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, top), v)));
    if (low != 0) return at + static_cast<std::size_t>(__builtin_ctz(low));
  }
  return FirstControlBytePortable(text, at);
}
#endif

// ---- The first byte a code page writes otherwise ----------------------------------

std::size_t FirstUnplainBytePortable(std::string_view bytes, std::size_t from, const bool (&plain)[256]) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  for (std::size_t i = from; i < bytes.size(); ++i)
    if (!plain[p[i]]) return i;
  return bytes.size();
}

#if defined(__SSE2__)
// Sixteen bytes a step: the bytes that may not be plain are found by
// compares, and only those are looked up.
std::size_t FirstUnplainByteSse2(std::string_view bytes, std::size_t from, const bool (&plain)[256],
                                 const char (&odd)[kOddBytes]) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  if (n - from < 16) return FirstUnplainBytePortable(bytes, from, plain);
  __m128i odds[kOddBytes];
  for (int k = 0; k < kOddBytes; ++k) odds[k] = _mm_set1_epi8(odd[k]);
  const __m128i space = _mm_set1_epi8(0x20), del = _mm_set1_epi8(0x7F);
  for (std::size_t at = from; at < n; at += 16) {
    // The last block overlaps the one before; its bytes there are plain.
    const std::size_t start = at + 16 <= n ? at : n - 16;
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + start));
    // Signed: bytes from 128 up count as below the blank.
    __m128i look = _mm_or_si128(_mm_cmplt_epi8(v, space), _mm_cmpeq_epi8(v, del));
    for (int k = 0; k < kOddBytes; ++k) look = _mm_or_si128(look, _mm_cmpeq_epi8(v, odds[k]));
    // The bytes looked at: a tab, say, may still be written as itself.
    for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(look)); mask != 0; mask &= mask - 1) {
      const std::size_t i = start + static_cast<std::size_t>(__builtin_ctz(mask));
      if (!plain[p[i]]) return i;
    }
  }
  return n;
}
#endif

}  // namespace

uint32_t* IndexCrs(const char* data, std::size_t from, std::size_t to, uint32_t* out) {
#if defined(__SSE2__)
  if (WidestVectors() >= VectorLevel::Sse2) return IndexCrsSse2(data, from, to, out);
#endif
  return IndexCrsPortable(data, from, to, out);
}

bool IndexLineEnds(const char* data, std::size_t from, std::size_t to, std::size_t end, uint32_t*& out) {
  [[maybe_unused]] const VectorLevel level = WidestVectors();
#if defined(__x86_64__)
  if (level >= VectorLevel::Avx2) return LineEndsAvx2(data, from, to, end, out);
#endif
#if defined(__SSE2__)
  if (level >= VectorLevel::Sse2) return LineEndsSse2(data, from, to, end, out);
#endif
  return LineEndsPortable(data, from, to, end, out);
}

void MapCrs(const char* data, std::size_t from, std::size_t to, uint64_t* words) {
#if defined(__SSE2__)
  if (WidestVectors() >= VectorLevel::Sse2) return MapCrsSse2(data, from, to, words);
#endif
  MapCrsPortable(data, from, from, to, words);
}

std::size_t MapLineBytes(const char* data, std::size_t from, std::size_t words, uint64_t* crs,
                         uint64_t* controls) {
  [[maybe_unused]] const VectorLevel level = WidestVectors();
#if defined(__x86_64__)
  if (level >= VectorLevel::Avx2) return LineBytesAvx2(data, from, words, crs, controls);
#endif
#if defined(__SSE2__)
  if (level >= VectorLevel::Sse2) return LineBytesSse2(data, from, words, crs, controls);
#endif
  return LineBytesPortable(data, from, words, crs, controls);
}

uint64_t ByteBits(const char* p, char c) {
#if defined(__SSE2__)
  if (WidestVectors() >= VectorLevel::Sse2) return ByteBitsSse2(p, c);
#endif
  return ByteBitsPortable(p, c);
}

std::size_t PastCr(std::string_view text, int wanted, int& found) {
#if defined(__SSE2__)
  if (WidestVectors() >= VectorLevel::Sse2) return PastCrSse2(text, wanted, found);
#endif
  return PastCrPortable(text, 0, wanted, found);
}

std::size_t FirstControlByte(std::string_view text) {
#if defined(__SSE2__)
  if (WidestVectors() >= VectorLevel::Sse2) return FirstControlByteSse2(text);
#endif
  return FirstControlBytePortable(text, 0);
}

std::size_t FirstUnplainByte(std::string_view bytes, std::size_t from, const bool (&plain)[256],
                             const char (&odd)[kOddBytes]) {
#if defined(__SSE2__)
  if (WidestVectors() >= VectorLevel::Sse2) return FirstUnplainByteSse2(bytes, from, plain, odd);
#endif
  (void)odd;
  return FirstUnplainBytePortable(bytes, from, plain);
}

ValueEndFinder::ValueEndFinder() : find_(ValueEndPortable) {
  [[maybe_unused]] const VectorLevel level = WidestVectors();
#if defined(__SSE2__)
  if (level >= VectorLevel::Sse2) find_ = ValueEndSse2;
#endif
#if defined(__x86_64__)
  if (level >= VectorLevel::Avx2) find_ = ValueEndAvx2;
#endif
}

}  // namespace zlx
