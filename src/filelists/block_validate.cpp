// File-list validation over large blocks. The list is read into one buffer
// kept for the run; a file entry as cataloguers write it (four lines ended by
// CR LF, a plain name, a decimal length, a six-digit date, the next line a
// file or a section) is checked in place in one step, and everything else
// (the header, magic filenames, sections, any entry that draws a message,
// values at the cut, lines crossing the block) goes through the general
// steps, which follow the line-by-line check exactly.
#include "filelists/block_validate.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/text.h"
#include "filelists/format.h"

namespace zlx {

namespace {

constexpr std::size_t kValueLimit = 255;
// Room for a whole line of a cut value with its CR, its LF and the next code.
constexpr std::size_t kLineRoom = kValueLimit + 3;
// The vector search below may look this far past the bytes of the block.
constexpr std::size_t kPadding = 64;

[[maybe_unused]] bool IsDigit(char c) { return c >= '0' && c <= '9'; }

#if defined(__SSE2__)
// Masks of the sixteen bytes at p: bit i for byte i.
unsigned ByteMask(const char* p, char c) {
  return static_cast<unsigned>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _mm_set1_epi8(c))));
}
unsigned NonDigitMask(const char* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return static_cast<unsigned>(_mm_movemask_epi8(
      _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8('0')), _mm_cmpgt_epi8(v, _mm_set1_epi8('9')))));
}
#endif

// Bit i set where byte i of the 64 at p is c.
uint64_t ByteBits(const char* p, char c) {
#if defined(__SSE2__)
  return ByteMask(p, c) | uint64_t{ByteMask(p + 16, c)} << 16 | uint64_t{ByteMask(p + 32, c)} << 32 |
         uint64_t{ByteMask(p + 48, c)} << 48;
#else
  uint64_t bits = 0;
  for (unsigned i = 0; i < 64; ++i)
    if (p[i] == c) bits |= uint64_t{1} << i;
  return bits;
#endif
}

// Whether any of the 64 bytes at p is c.
bool AnyByte(const char* p, char c) {
#if defined(__SSE2__)
  const __m128i v = _mm_set1_epi8(c);
  auto eq = [&](int at) { return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at)), v); };
  return _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(eq(0), eq(16)), _mm_or_si128(eq(32), eq(48)))) != 0;
#else
  return std::memchr(p, c, 64) != nullptr;
#endif
}

}  // namespace

// The bytes of one list, a block at a time, with the format's primitives. A
// Ctrl-Z ends the list where it stands, as for every reader of the format.
class BlockListReader {
 public:
  explicit BlockListReader(std::size_t size)
      : size_(std::max(size, 2 * kLineRoom)), data_(new char[size_ + kPadding]()), crs_(size_ / 64 + 2, 0) {}

  void Open(Disk& disk, const std::string& path) {
    in_ = disk.OpenRead(path);
    pos_ = end_ = 0;
    ended_ = false;
  }

  // The next byte, or kEndOfList at the end of the list.
  int ReadCode() { return Have(1) ? static_cast<unsigned char>(data_[pos_++]) : kEndOfList; }
  bool AtEnd() { return !Have(1); }

  // Read value and next line: at most kValueLimit bytes of the value, the
  // rest of the line skipped with its CR and one LF right after it. The
  // view holds until the next call.
  std::string_view ReadRest() {
    Have(kLineRoom);
    const char* p = data_.get() + pos_;
    const std::size_t avail = end_ - pos_;
    if (const void* cr = std::memchr(p, '\r', std::min(avail, kValueLimit + 1))) {
      const std::size_t n = static_cast<std::size_t>(static_cast<const char*>(cr) - p);
      pos_ += n + 1;  // the byte after the CR is in the block unless the list ends
      if (pos_ < end_ && data_[pos_] == '\n') ++pos_;
      return std::string_view(p, n);
    }
    // A long value, or the list ends inside the value: keep the cut value
    // aside, since skipping the rest of the line may read the file on.
    const std::size_t kept = std::min(avail, kValueLimit);
    std::memcpy(cut_, p, kept);
    pos_ += kept;
    SkipLine();
    return std::string_view(cut_, kept);
  }

  // Direct access for the one-step entry.
  const char* Data() const { return data_.get(); }
  std::size_t Pos() const { return pos_; }
  std::size_t End() const { return end_; }
  bool Ended() const { return ended_; }
  void MoveTo(std::size_t pos) { pos_ = pos; }

  // The first CR in [at, limit), limit at most End(), or limit when there
  // is none: looked up in the map of the block's CRs.
  std::size_t NextCr(std::size_t at, std::size_t limit) const {
    std::size_t word = at >> 6;
    uint64_t bits = crs_[word] & (~uint64_t{0} << (at & 63));
    while (!bits) {
      if (++word << 6 >= limit) return limit;
      bits = crs_[word];
    }
    return std::min((word << 6) + static_cast<std::size_t>(__builtin_ctzll(bits)), limit);
  }

 private:
  // True when at least n bytes are ahead in the block, reading on as needed.
  bool Have(std::size_t n) {
    if (end_ - pos_ >= n) return true;
    if (!ended_) Fill();
    return end_ - pos_ >= n;
  }

  // Keeps the bytes not yet taken at the front and fills up from the file.
  void Fill() {
    std::memmove(data_.get(), data_.get() + pos_, end_ - pos_);
    end_ -= pos_;
    pos_ = 0;
    while (!ended_ && end_ < size_) {
      const std::size_t n = in_->Read(data_.get() + end_, size_ - end_);
      if (n == 0) ended_ = true;  // the end of the file
      end_ += n;
    }
    MapLines();
  }

  // One bit per byte of the block, set where a CR stands, found 64 bytes
  // at a time; the bits past End() are clear. The first Ctrl-Z, found on
  // the way, ends the list and the block there.
  void MapLines() {
    const std::size_t words = (end_ + 63) / 64;
    for (std::size_t w = 0; w < words; ++w) {
      const char* p = data_.get() + w * 64;
      crs_[w] = ByteBits(p, '\r');
      if (!AnyByte(p, static_cast<char>(kEndOfList))) [[likely]]
        continue;
      uint64_t stops = ByteBits(p, static_cast<char>(kEndOfList));
      if (w * 64 + 64 > end_) stops &= (uint64_t{1} << (end_ % 64)) - 1;
      if (stops) {
        end_ = w * 64 + static_cast<std::size_t>(__builtin_ctzll(stops));
        ended_ = true;
        crs_[w] &= (uint64_t{1} << (end_ % 64)) - 1;
        crs_[w + 1] = 0;
        return;
      }
    }
    if (end_ % 64) crs_[words - 1] &= (uint64_t{1} << (end_ % 64)) - 1;
    crs_[words] = 0;
  }

  // Skips to the next CR or the end, over the CR and one LF after it.
  void SkipLine() {
    while (Have(1)) {
      const char* p = data_.get() + pos_;
      if (const void* cr = std::memchr(p, '\r', end_ - pos_)) {
        pos_ += static_cast<std::size_t>(static_cast<const char*>(cr) - p) + 1;
        if (Have(1) && data_[pos_] == '\n') ++pos_;
        return;
      }
      pos_ = end_;
    }
  }

  std::unique_ptr<ReadHandle> in_;
  std::size_t size_;
  std::unique_ptr<char[]> data_;
  std::vector<uint64_t> crs_;  // the map of MapLines
  char cut_[kValueLimit];
  std::size_t pos_ = 0, end_ = 0;
  bool ended_ = false;
};

namespace {

// The state of one pass, as in the line-by-line check.
struct BlockCheck {
  BlockListReader& in;
  ValidationResult& result;
  long line = 0;
  int code = 0;

  void Add(const std::string& text) {
    if (result.Messages.size() < kMaxListMessages) result.Messages.push_back(Cut(text));
  }
  std::string At() const { return " in line " + IntText(line) + "."; }
  void NextCode() {
    code = in.ReadCode();
    ++line;
  }
  void Expect(std::initializer_list<int> codes) {
    if (std::find(codes.begin(), codes.end(), code) != codes.end()) return;
    Add("Bad control code" + At());
    result.Unusable = true;
  }
  std::string Rest() { return std::string(in.ReadRest()); }
};

void CheckHeader(BlockCheck& c, const ServerConfig& config, std::vector<NodeAddress>& akas) {
  c.NextCode();
  c.Expect({LineOs});
  std::string_view os = c.in.ReadRest();
  if (os.size() != 1 || os[0] < 'A' || os[0] > 'Z') c.Add("Bad operating system code" + c.At());

  c.NextCode();
  c.Expect({LineHeader});
  c.in.ReadRest();

  c.NextCode();
  c.Expect({LineAddress});
  if (!ValidAddressText(c.Rest())) {
    c.Add("Bad system address" + c.At());
    c.result.Unusable = true;
  }

  c.NextCode();
  c.Expect({LineName, LineAka});
  while (c.code == LineAka) {
    std::string aka = c.Rest();
    if (ValidAddressText(aka)) akas.push_back(ParseAddress(aka));
    else c.Add("Bad AKA address " + aka + c.At());
    c.NextCode();
  }
  c.Expect({LineName});
  c.in.ReadRest();

  c.NextCode();
  c.Expect({LinePhone});
  if (!IsValidPhone(config, c.Rest())) {
    c.Add("Bad telephone number" + c.At());
    c.result.Unusable = true;
  }
}

void CheckMagicNames(BlockCheck& c) {
  c.NextCode();
  c.Expect({LineSection, LineMagicName});
  while (c.code == LineMagicName) {
    if (c.in.ReadRest().find(' ') != std::string_view::npos) c.Add("Bad magic filename" + c.At());
    c.NextCode();
    c.Expect({LineMagicDescription});
    c.in.ReadRest();
    c.NextCode();
    c.Expect({LineMagicName, LineSection});
  }
}

// Whether the n bytes at p hold a blank; n at most 16 is looked at in one
// step (the block has kPadding bytes past its end).
bool HasBlank(const char* p, std::size_t n) {
#if defined(__SSE2__)
  if (n <= 16) return ByteMask(p, ' ') & ((1u << n) - 1);
#endif
  return std::memchr(p, ' ', n) != nullptr;
}

// Whether the n bytes at p, n at most 16, are all decimal digits.
bool AllDigits(const char* p, std::size_t n) {
#if defined(__SSE2__)
  return (NonDigitMask(p) & ((1u << n) - 1)) == 0;
#else
  return std::all_of(p, p + n, IsDigit);
#endif
}

// The CR that ends the value at p, when it lies in the block and the value
// is at most kValueLimit bytes; 0 otherwise.
std::size_t ValueEnd(const BlockListReader& in, std::size_t p) {
  const std::size_t limit = std::min(in.End(), p + kValueLimit + 1);
  const std::size_t cr = in.NextCr(p, limit);
  return cr < limit ? cr : 0;
}

// A file entry that draws no message, taken whole from the block: four lines
// each ended by CR LF with the codes of a length, a date and a description;
// a name without a blank; a length of up to fifteen decimal digits without a
// leading zero, or "0"; a date of six digits with a month 01 to 12 and a day
// 01 to 31; then the code of a file or section line, or the end of the list.
// False, with nothing taken, for anything else: the general steps decide it
// (some of it passes there, as a length with leading zeros may).
bool RegularEntry(BlockCheck& c) {
  const BlockListReader& in = c.in;
  const char* d = in.Data();
  const std::size_t end = in.End();
  std::size_t p = in.Pos();
  auto lineEnd = [&](std::size_t cr, int code) {
    if (cr == 0 || cr + 2 >= end || d[cr + 1] != '\n' || d[cr + 2] != static_cast<char>(code)) return false;
    p = cr + 3;
    return true;
  };
  const std::size_t name = ValueEnd(in, p);
  if (name == 0 || HasBlank(d + p, name - p) || !lineEnd(name, LineFileLength)) return false;
  const std::size_t length = ValueEnd(in, p);
  const std::size_t digits = length - p;
  if (length == 0 || digits == 0 || digits > 15 || !AllDigits(d + p, digits) || (d[p] == '0' && digits > 1) ||
      !lineEnd(length, LineFileDate))
    return false;
  if (p + 6 >= end || d[p + 6] != '\r' || !AllDigits(d + p, 6)) return false;
  const int month = (d[p + 2] - '0') * 10 + (d[p + 3] - '0');
  const int day = (d[p + 4] - '0') * 10 + (d[p + 5] - '0');
  if (month < 1 || month > 12 || day < 1 || day > 31 || !lineEnd(p + 6, LineDescription)) return false;
  const std::size_t description = ValueEnd(in, p);
  if (description == 0 || description + 1 >= end || d[description + 1] != '\n') return false;
  p = description + 2;
  int following;
  if (p < end) {
    following = static_cast<unsigned char>(d[p]);
    if (following != LineFileName && following != LineSection) return false;
    ++p;
  } else if (in.Ended()) {
    following = kEndOfList;
  } else {
    return false;
  }
  c.in.MoveTo(p);
  c.code = following;
  c.line += 4;
  return true;
}

// One file entry, starting at the line taken as its file name; ends with the
// code of the line after the entry read (or the end noticed).
void CheckFileEntry(BlockCheck& c) {
  if (RegularEntry(c)) return;
  const std::string name = c.Rest();
  if (name.find(' ') != std::string::npos) c.Add("Bad filename \"" + name + "\"" + c.At());

  c.NextCode();
  c.Expect({LineFileLength});
  if (!IsValidFileLength(c.Rest())) c.Add("Bad file length for " + name + c.At());

  c.NextCode();
  c.Expect({LineFileDate});
  if (!IsValidFileDate(c.Rest())) c.Add("Bad file date for " + name + c.At());

  c.NextCode();
  c.Expect({LineDescription});
  c.in.ReadRest();

  c.code = c.in.AtEnd() ? kEndOfList : c.in.ReadCode();
  ++c.line;
  if (c.code != LineFileName && c.code != LineSection && !c.in.AtEnd()) {
    c.Add("Bad control code" + c.At());
    c.result.Unusable = true;
  }
}

void CheckSections(BlockCheck& c) {
  for (;;) {
    c.in.ReadRest();
    c.NextCode();
    while (c.code == LineSection) {
      c.in.ReadRest();
      c.NextCode();
    }
    if (c.in.AtEnd()) return;
    c.Expect({LineFileName});
    do {
      CheckFileEntry(c);
    } while (c.code != LineSection && !c.in.AtEnd());
    if (c.in.AtEnd()) return;
  }
}

}  // namespace

BlockValidator::BlockValidator(const ValidateSizes& sizes)
    : reader_(std::make_unique<BlockListReader>(sizes.BlockBytes)) {}
BlockValidator::~BlockValidator() = default;

ValidationResult BlockValidator::Validate(Run& run, const std::string& listName) {
  ValidationResult result;
  reader_->Open(run.disk, JoinPath(run.config.NetfilesPath, listName + ".asf"));
  BlockCheck check{*reader_, result};
  std::vector<NodeAddress> akas;  // in file order
  CheckHeader(check, run.config, akas);
  CheckMagicNames(check);
  CheckSections(check);
  result.Akas.assign(akas.rbegin(), akas.rend());
  return result;
}

ValidationResult ValidateFileList(Run& run, const std::string& listName) {
  return BlockValidator().Validate(run, listName);
}

}  // namespace zlx
