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
#include <exception>
#include <initializer_list>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "core/bytescan.h"
#include "core/fast_disk.h"
#include "core/processors.h"
#include "core/text.h"
#include "core/vectors.h"
#include "core/workers.h"
#include "filelists/format.h"

namespace zlx {

namespace {

// Room for a whole line of a cut value with its CR, its LF and the next code.
constexpr std::size_t kLineRoom = kMaxListValue + 3;
// The vector search below may look this far past the bytes of the block.
constexpr std::size_t kPadding = 64;
// How much of the list is read between telling the view to let it go: the
// mapped pages a pass holds. Passes side by side share kHeldPages between
// them, in steps of at least kLeastReleaseStep: with other threads of the
// process running, each letting go interrupts them all (the processors'
// address caches are cleared), so a pass lets go as seldom as it may.
constexpr std::size_t kReleaseStep = std::size_t{1} << 21;
constexpr std::size_t kHeldPages = std::size_t{4} << 20;
constexpr std::size_t kLeastReleaseStep = std::size_t{1} << 18;
// A long list is checked in at most this many pieces side by side.
constexpr std::size_t kMostPieces = 8;

[[maybe_unused]] bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// The bytes of one list, a block at a time, with the format's primitives. A
// Ctrl-Z ends the list where it stands, as for every reader of the format.
// The list is viewed whole (mapped by the disk) and the block is a window on
// it; only the last stretch, which the vector steps may read past, is copied
// into a padded buffer of the reader's own.
class BlockListReader {
 public:
  explicit BlockListReader(std::size_t size)
      : size_(std::max(size, 2 * kLineRoom)),
        tail_(new char[size_ + kPadding]()),
        crs_(size_ / 64 + 2, 0),
        controls_(size_ / 64 + 2, 0) {}

  // The list from its start, viewed by this reader.
  void Open(Disk& disk, const std::string& path) {
    owned_ = ViewFile(disk, path);
    Start(*owned_, 0);
  }
  // The list from offset from on, in a view another reader holds. The block
  // is read at once: the piece's pass begins in the walk over regular
  // entries, which reads the block and its map as they are.
  void OpenPiece(FileView& view, std::size_t from) {
    owned_.reset();
    Start(view, from);
    Fill();
  }
  // Lets the view of the list go; throws DosError when the list could not
  // all be read. A piece's reader only lets go of the view.
  void Close() {
    if (owned_) owned_->Check();
    owned_.reset();
    view_ = nullptr;
    bytes_ = {};
  }
  FileView& View() { return *view_; }
  // How far the reader reads between letting the view go (kReleaseStep
  // unless told).
  void ReleaseEvery(std::size_t step) { releaseStep_ = step; }
  // Where the reader stands, counted from the start of the list.
  std::size_t Offset() const { return start_ + pos_; }
  // Where the block starts in the list.
  std::size_t BlockStart() const { return start_; }

  // The next byte, or kEndOfList at the end of the list.
  int ReadCode() { return Have(1) ? static_cast<unsigned char>(data_[pos_++]) : kEndOfList; }
  bool AtEnd() { return !Have(1); }

  // Read value and next line: at most kMaxListValue bytes of the value, the
  // rest of the line skipped with its CR and one LF right after it. The
  // view holds until the next call.
  std::string_view ReadRest() {
    Have(kLineRoom);
    const char* p = data_ + pos_;
    const std::size_t avail = end_ - pos_;
    if (const void* cr = std::memchr(p, '\r', std::min(avail, kMaxListValue + 1))) {
      const std::size_t n = static_cast<std::size_t>(static_cast<const char*>(cr) - p);
      pos_ += n + 1;  // the byte after the CR is in the block unless the list ends
      if (pos_ < end_ && data_[pos_] == '\n') ++pos_;
      return std::string_view(p, n);
    }
    // A long value, or the list ends inside the value: keep the cut value
    // aside, since skipping the rest of the line may read the file on.
    const std::size_t kept = std::min(avail, kMaxListValue);
    std::memcpy(cut_, p, kept);
    pos_ += kept;
    SkipLine();
    return std::string_view(cut_, kept);
  }

  // Direct access for the run of regular entries.
  const char* Data() const { return data_; }
  std::size_t Pos() const { return pos_; }
  std::size_t End() const { return end_; }
  bool Ended() const { return ended_; }
  void MoveTo(std::size_t pos) { pos_ = pos; }

  // The map of the block's CRs: bit i of word w for byte 64 w + i, the bits
  // past End() clear but for one at End() itself.
  const uint64_t* CrMap() const { return crs_.data(); }
  // How many control bytes other than tabs the bytes [from, to) of the
  // block hold, from the map of them made with the CR map.
  unsigned ControlsIn(std::size_t from, std::size_t to) const {
    if (from >= to) return 0;
    const std::size_t first = from / 64, last = (to - 1) / 64;
    const uint64_t head = ~uint64_t{0} << (from % 64), tail = to % 64 ? (uint64_t{1} << (to % 64)) - 1 : ~uint64_t{0};
    if (first == last) return static_cast<unsigned>(__builtin_popcountll(controls_[first] & head & tail));
    unsigned n = static_cast<unsigned>(__builtin_popcountll(controls_[first] & head)) +
                 static_cast<unsigned>(__builtin_popcountll(controls_[last] & tail));
    for (std::size_t w = first + 1; w < last; ++w) n += static_cast<unsigned>(__builtin_popcountll(controls_[w]));
    return n;
  }

 private:
  // True when at least n bytes are ahead in the block, reading on as needed.
  bool Have(std::size_t n) {
    if (end_ - pos_ >= n) return true;
    if (!ended_) Fill();
    return end_ - pos_ >= n;
  }

  // Moves the block on to start at the first byte not yet taken, as long as
  // it may be; the block that reaches the end of the list is copied into the
  // padded buffer.
  void Fill() {
    start_ += pos_;
    pos_ = 0;
    if (start_ - released_ >= releaseStep_) {
      view_->Release(released_, start_);
      released_ = start_;
    }
    const std::size_t left = bytes_.size() - start_;
    end_ = std::min(size_, left);
    ended_ = end_ == left;
    if (left >= end_ + kPadding) {
      data_ = bytes_.data() + start_;
    } else {
      if (end_ > 0) std::memcpy(tail_.get(), bytes_.data() + start_, end_);  // an empty view may have no bytes at all
      std::memset(tail_.get() + end_, 0, kPadding);
      data_ = tail_.get();
    }
    MapLines();
  }

  // One bit per byte of the block, set where a CR stands, found 64 bytes
  // at a time; the bits past End() are clear. The first Ctrl-Z, found on
  // the way, ends the list and the block there.
  void MapLines() {
    const std::size_t words = (end_ + 63) / 64;
    std::size_t w = 0;
    while ((w = MapLineBytes(data_, w, words, crs_.data(), controls_.data())) < words) {
      // The word at w holds a Ctrl-Z: it ends the list unless it lies past
      // the block (only the last word reaches there).
      uint64_t stops = ByteBits(data_ + w * 64, static_cast<char>(kEndOfList));
      if (w * 64 + 64 > end_) stops &= (uint64_t{1} << (end_ % 64)) - 1;
      if (stops) {
        end_ = w * 64 + static_cast<std::size_t>(__builtin_ctzll(stops));
        ended_ = true;
        break;
      }
      ++w;
    }
    const std::size_t last = end_ / 64;
    if (end_ % 64) crs_[last] &= (uint64_t{1} << (end_ % 64)) - 1;
    else crs_[last] = 0;
    // A CR that is not there, at the end of the block, ends every walk over
    // the map; no line is taken whole from it.
    crs_[last] |= uint64_t{1} << (end_ % 64);
  }

  void Start(FileView& view, std::size_t from) {
    view_ = &view;
    bytes_ = view.Bytes();
    data_ = tail_.get();
    start_ = released_ = std::min(from, bytes_.size());
    pos_ = end_ = 0;
    ended_ = false;
  }

  // Skips to the next CR or the end, over the CR and one LF after it.
  void SkipLine() {
    while (Have(1)) {
      const char* p = data_ + pos_;
      if (const void* cr = std::memchr(p, '\r', end_ - pos_)) {
        pos_ += static_cast<std::size_t>(static_cast<const char*>(cr) - p) + 1;
        if (Have(1) && data_[pos_] == '\n') ++pos_;
        return;
      }
      pos_ = end_;
    }
  }

  std::unique_ptr<FileView> owned_;  // the view, when this reader made it
  FileView* view_ = nullptr;
  std::string_view bytes_;  // the whole list
  std::size_t size_;
  std::unique_ptr<char[]> tail_;  // the padded copy of the last block
  const char* data_ = nullptr;    // the block: in the view or in tail_
  std::size_t start_ = 0;         // where the block starts in the list
  std::size_t released_ = 0;      // what the view was told it may let go
  std::size_t releaseStep_ = kReleaseStep;
  std::vector<uint64_t> crs_;       // the map of MapLines
  std::vector<uint64_t> controls_;  // its map of control bytes
  char cut_[kMaxListValue];
  std::size_t pos_ = 0, end_ = 0;
  bool ended_ = false;
};

namespace {

// The state of one pass, as in the line-by-line check. A long list is
// checked in pieces side by side, a pass for each: a pass ends where it comes
// to a later piece's start in the state that piece began in (at a file
// entry's name), since from there on it would find what that piece finds.
// A pass's messages are kept without their line numbers until the lines
// before its piece are known.
struct BlockCheck {
  BlockListReader& in;
  ValidationResult& result;
  bool wide = WidestVectors() >= VectorLevel::Avx2;  // the walk's probes may be 32 bytes wide
  long line = 0;
  int code = 0;
  long badCodeLine = -1;
  std::vector<long> messageLines{};  // the line each of result.Messages names
  // Where the pieces after the first begin, ascending; the first of them
  // this pass has not passed; the pass whose piece it came to (piece i is
  // pass i + 1; 0 while it has come to none).
  const std::vector<std::size_t>* pieceStarts = nullptr;
  std::size_t nextPiece = 0;
  std::size_t metPass = 0;

  // A message about the current line: its text, without " in line N.".
  void Add(std::string text) {
    if (result.Messages.size() >= kMaxListMessages) return;
    result.Messages.push_back(std::move(text));
    messageLines.push_back(line);
  }
  // The start of the next piece, where the walk over regular entries stops
  // (npos when there is none).
  std::size_t StopAt() const {
    return pieceStarts && nextPiece < pieceStarts->size() ? (*pieceStarts)[nextPiece] : std::string::npos;
  }
  // True when the pass stands at a file entry's name where the next piece
  // began: the rest is that piece's.
  bool MeetsNextPiece() {
    if (!pieceStarts) return false;
    const std::size_t at = in.Offset();
    while (nextPiece < pieceStarts->size() && (*pieceStarts)[nextPiece] < at) ++nextPiece;
    if (nextPiece == pieceStarts->size() || (*pieceStarts)[nextPiece] != at || code != LineFileName) return false;
    metPass = nextPiece + 1;
    return true;
  }
  void NextCode() {
    code = in.ReadCode();
    ++line;
  }
  void Expect(std::initializer_list<int> codes) {
    if (std::find(codes.begin(), codes.end(), code) != codes.end()) return;
    BadCode();
  }
  // A line whose code is not the one due is reported as that; its value is
  // not looked at for control bytes as well.
  void BadCode() {
    Add("Bad control code");
    result.Unusable = true;
    badCodeLine = line;
  }
  // The value of the current line, and the next line; a value with a
  // control byte draws the warning, as in the line-by-line check.
  std::string_view Value() {
    const std::string_view value = in.ReadRest();
    if (badCodeLine != line && HasListControlByte(value)) Add(kControlByteWarning);
    return value;
  }
  std::string Rest() { return std::string(Value()); }
};

void CheckHeader(BlockCheck& c, const ServerConfig& config, ListAkas& akas) {
  c.NextCode();
  c.Expect({LineOs});
  std::string_view os = c.Value();
  if (os.size() != 1 || os[0] < 'A' || os[0] > 'Z') c.Add("Bad operating system code");

  c.NextCode();
  c.Expect({LineHeader});
  c.Value();

  c.NextCode();
  c.Expect({LineAddress});
  if (!ValidAddressText(c.Rest())) {
    c.Add("Bad system address");
    c.result.Unusable = true;
  }

  c.NextCode();
  c.Expect({LineName, LineAka});
  while (c.code == LineAka) {
    if (std::string message = akas.Take(c.Rest()); !message.empty()) c.Add(std::move(message));
    c.NextCode();
  }
  c.Expect({LineName});
  c.Value();

  c.NextCode();
  c.Expect({LinePhone});
  if (!IsValidPhone(config, c.Rest())) {
    c.Add("Bad telephone number");
    c.result.Unusable = true;
  }
}

void CheckMagicNames(BlockCheck& c) {
  c.NextCode();
  c.Expect({LineSection, LineMagicName});
  while (c.code == LineMagicName) {
    if (c.Value().find(' ') != std::string_view::npos) c.Add("Bad magic filename");
    c.NextCode();
    c.Expect({LineMagicDescription});
    c.Value();
    c.NextCode();
    c.Expect({LineMagicName, LineSection});
  }
}

// The CRs of the block in order, from the map: each step clears the lowest
// bit, so the walk from one line's end to the next is a few instructions
// with no wait on the bytes between.
class CrCursor {
 public:
  CrCursor(const uint64_t* map, std::size_t at)
      : map_(map), word_(at >> 6), bits_(map[word_] & (~uint64_t{0} << (at & 63))) {}
  // The next CR of the block, or the block's end (the map marks it).
  std::size_t Next() {
    while (!bits_) bits_ = map_[++word_];
    const std::size_t at = (word_ << 6) + static_cast<std::size_t>(__builtin_ctzll(bits_));
    bits_ &= bits_ - 1;
    return at;
  }
  // Passes over the next CR, whose place is known.
  void Skip() {
    while (!bits_) bits_ = map_[++word_];
    bits_ &= bits_ - 1;
  }

 private:
  const uint64_t* map_;
  std::size_t word_;
  uint64_t bits_;
};

// Whether the n bytes at p hold a blank; up to 32 in two vector steps (the
// block has kPadding bytes past its end).
bool NameHasBlank(const char* p, std::size_t n) {
#if defined(__SSE2__)
  if (n <= 32) [[likely]] {
    auto blanks = [&](std::size_t at) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
      return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(' '))));
    };
    const uint64_t bits = blanks(0) | uint64_t{blanks(16)} << 16;
    return (bits & ((uint64_t{1} << n) - 1)) != 0;
  }
#endif
  return std::memchr(p, ' ', n) != nullptr;
}

// The two bytes at p, the first in the low byte.
unsigned LineBreak(const char* p) { return static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1]) << 8; }

// The fixed bytes of a regular entry from the CR that ends its name to the
// code of its description, for a length of n digits (1 to 15): CR LF, the
// length code, n digits, CR LF, the date code, six digits, CR LF, the
// description code; 15 + n bytes, at most 30.
struct EntryShape {
  alignas(32) char bytes[32];
  uint32_t digits;  // bit i set where byte i is a digit
  uint32_t bound;   // bit i set for the bytes of the shape
};

constexpr EntryShape MakeEntryShape(std::size_t n) {
  EntryShape shape{};
  std::size_t at = 0;
  auto fixed = [&](int byte) { shape.bytes[at++] = static_cast<char>(byte); };
  auto digits = [&](std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      shape.digits |= uint32_t{1} << at;
      shape.bytes[at++] = '0';
    }
  };
  fixed('\r'), fixed('\n'), fixed(LineFileLength), digits(n);
  fixed('\r'), fixed('\n'), fixed(LineFileDate), digits(6);
  fixed('\r'), fixed('\n'), fixed(LineDescription);
  shape.bound = static_cast<uint32_t>((uint64_t{1} << at) - 1);
  return shape;
}

constexpr std::size_t kShapeDigits = 15;
// The control bytes of a shape that draw the warning in a value: its three
// CR LF pairs and the codes 8 and 10 (the date's code 9 is a tab).
constexpr unsigned kEntryShapeControls = 8;
static_assert(LineFileLength != '\t' && LineFileDate == '\t' && LineDescription != '\t');

struct EntryShapes {
  EntryShape of[kShapeDigits + 1];
  constexpr EntryShapes() : of{} {
    for (std::size_t n = 1; n <= kShapeDigits; ++n) of[n] = MakeEntryShape(n);
  }
};
constexpr EntryShapes kEntryShapes;

// Whether the 32 bytes at p hold the shape of an entry whose length has n
// digits: every fixed byte in place, a digit wherever the shape has one.
bool HasEntryShape(const char* p, std::size_t n) {
  const EntryShape& shape = kEntryShapes.of[n];
#if defined(__SSE2__)
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
  const __m128i wantA = _mm_load_si128(reinterpret_cast<const __m128i*>(shape.bytes));
  const __m128i wantB = _mm_load_si128(reinterpret_cast<const __m128i*>(shape.bytes + 16));
  // Moved so that "0" to "9" are the ten smallest signed bytes: one compare.
  auto digit = [](__m128i v) {
    return _mm_cmplt_epi8(_mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(0x80 - '0'))),
                          _mm_set1_epi8(static_cast<char>(0x80 + 10)));
  };
  auto bits = [](__m128i low, __m128i high) {
    return static_cast<uint32_t>(_mm_movemask_epi8(low)) | static_cast<uint32_t>(_mm_movemask_epi8(high)) << 16;
  };
  const uint32_t same = bits(_mm_cmpeq_epi8(a, wantA), _mm_cmpeq_epi8(b, wantB));
  const uint32_t digits = bits(digit(a), digit(b));
#else
  uint32_t same = 0, digits = 0;
  for (unsigned i = 0; i < 32; ++i) {
    if (p[i] == shape.bytes[i]) same |= uint32_t{1} << i;
    if (IsDigit(p[i])) digits |= uint32_t{1} << i;
  }
#endif
  const uint32_t held = (same & ~shape.digits) | (digits & shape.digits);
  return (held & shape.bound) == shape.bound;
}

// The two probes of the walk over plain vectors, and over 32-byte ones where
// the processor has them.
struct NarrowProbes {
  static bool NameHasBlank(const char* p, std::size_t n) { return zlx::NameHasBlank(p, n); }
  static bool HasEntryShape(const char* p, std::size_t n) { return zlx::HasEntryShape(p, n); }
};

#if defined(__x86_64__) && defined(__GNUC__)
struct WideProbes {
  __attribute__((target("avx2"))) static bool NameHasBlank(const char* p, std::size_t n) {
    if (n > 32) [[unlikely]]
      return std::memchr(p, ' ', n) != nullptr;
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const uint64_t bits = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(' '))));
    return (bits & ((uint64_t{1} << n) - 1)) != 0;
  }
  __attribute__((target("avx2"))) static bool HasEntryShape(const char* p, std::size_t n) {
    const EntryShape& shape = kEntryShapes.of[n];
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i want = _mm256_load_si256(reinterpret_cast<const __m256i*>(shape.bytes));
    const __m256i moved = _mm256_add_epi8(v, _mm256_set1_epi8(static_cast<char>(0x80 - '0')));
    const uint32_t same = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, want)));
    const uint32_t digits = static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(0x80 + 10)), moved)));
    const uint32_t held = (same & ~shape.digits) | (digits & shape.digits);
    return (held & shape.bound) == shape.bound;
  }
};
#endif

// Whether the six digits of a date at p have a month 01 to 12 and a day 01
// to 31. Two digits read as a big-endian pair order as their number does.
bool DateInRange(const char* p) {
  auto pair = [&](int at) {
    return static_cast<unsigned>(static_cast<unsigned char>(p[at])) << 8 | static_cast<unsigned char>(p[at + 1]);
  };
  return pair(2) - 0x3031u <= 0x3132u - 0x3031u && pair(4) - 0x3031u <= 0x3331u - 0x3031u;
}

// Takes, in place, the run of file entries from the reader's position that
// draw no message, and returns how many: each is four lines ended by CR LF
// with the codes of a length, a date and a description; a name without a
// blank; a length of up to fifteen decimal digits without a leading zero, or
// "0"; a date of six digits with a month 01 to 12 and a day 01 to 31; every
// value at most kMaxListValue bytes and without a control byte; then the code of a file or section line,
// or the end of the list. The run stops before the first entry that is not
// so (the general steps decide that one: some of it passes there, as a
// length with leading zeros may), and after one followed by the end of the
// list or by a section line that is not simple (cut, or an empty section). A
// simple section line between two entries (its value is not examined, a file
// entry follows) is taken with them. The line count and the code are those
// after the last line taken.
template <typename Probes>
[[gnu::always_inline]] inline long WalkRegularEntries(BlockCheck& c) {
  const BlockListReader& in = c.in;
  const char* d = in.Data();
  const std::size_t end = in.End();
  std::size_t p = in.Pos();
  CrCursor crs(in.CrMap(), p);
  long taken = 0, lines = 0;
  int following = LineFileName;  // after the last line taken
  // The next piece's start, where this pass gives way (past the block when
  // there is none: the difference wraps).
  const std::size_t stop = c.StopAt() - in.BlockStart();
  // Whether the CR at cr ends the value at v uncut, and the line goes on
  // with LF and the code `code` inside the block.
  auto lineEnd = [&](std::size_t v, std::size_t cr, unsigned code) {
    return cr - v <= kMaxListValue && cr + 2 < end && LineBreak(d + cr + 1) == ('\n' | code << 8u);
  };
  while (following == LineFileName && p != stop) {
    const std::size_t name = p, nameEnd = crs.Next();
    if (nameEnd - name > kMaxListValue || nameEnd + 2 >= end || Probes::NameHasBlank(d + name, nameEnd - name)) break;
    // The length, the date and the line breaks between them in one step.
    const std::size_t length = nameEnd + 3, lengthEnd = crs.Next();
    const std::size_t digits = lengthEnd - length;  // wraps when the CR comes sooner
    if (digits - 1 >= kShapeDigits || !Probes::HasEntryShape(d + nameEnd, digits) || (d[length] == '0' && digits > 1))
      break;
    // The shape puts the date's CR nine bytes on, and the description's
    // code after it, inside the block unless the block ends sooner.
    if (lengthEnd + 11 >= end || !DateInRange(d + lengthEnd + 3)) break;
    crs.Skip();
    const std::size_t description = lengthEnd + 12, descriptionEnd = crs.Next();
    // The entry's control bytes are those of its shape, no more: CR LF and
    // the codes of the length, the date (9, a tab, is not counted) and the
    // description; none in its name or its description.
    if (descriptionEnd - description > kMaxListValue || in.ControlsIn(name, descriptionEnd) != kEntryShapeControls)
      break;
    if (lineEnd(description, descriptionEnd, LineFileName)) [[likely]] {
      // The common case: another file entry follows.
      p = descriptionEnd + 3;
      lines += 4;
      ++taken;
      continue;
    }
    if (descriptionEnd + 1 >= end || d[descriptionEnd + 1] != '\n') break;
    std::size_t next = descriptionEnd + 2;
    int code = kEndOfList;
    if (next < end) {
      code = static_cast<unsigned char>(d[next]);
      if (code != LineFileName && code != LineSection) break;
      ++next;
    } else if (!in.Ended()) {
      break;
    }
    p = next;
    following = code;
    lines += 4;
    ++taken;
    if (following == LineSection) {
      // A section line that draws nothing, a file entry after it.
      const std::size_t section = p, sectionEnd = crs.Next();
      if (!lineEnd(section, sectionEnd, LineFileName) || in.ControlsIn(section, sectionEnd) != 0) break;
      p = sectionEnd + 3;
      following = LineFileName;
      ++lines;
    }
  }
  if (taken == 0) return 0;
  c.in.MoveTo(p);
  c.code = following;
  c.line += lines;
  return taken;
}

long RegularEntriesNarrow(BlockCheck& c) { return WalkRegularEntries<NarrowProbes>(c); }

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) long RegularEntriesWide(BlockCheck& c) { return WalkRegularEntries<WideProbes>(c); }
#endif

long RegularEntries(BlockCheck& c) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (c.wide) return RegularEntriesWide(c);
#endif
  return RegularEntriesNarrow(c);
}

// One file entry, starting at the line taken as its file name; ends with the
// code of the line after the entry read (or the end noticed).
void CheckFileEntry(BlockCheck& c) {
  if (RegularEntries(c) > 0) return;
  const std::string name = c.Rest();
  if (name.find(' ') != std::string::npos) c.Add("Bad filename \"" + name + "\"");

  c.NextCode();
  c.Expect({LineFileLength});
  if (!IsValidFileLength(c.Rest())) c.Add("Bad file length for " + name);

  c.NextCode();
  c.Expect({LineFileDate});
  if (!IsValidFileDate(c.Rest())) c.Add("Bad file date for " + name);

  c.NextCode();
  c.Expect({LineDescription});
  c.Value();

  c.code = c.in.AtEnd() ? kEndOfList : c.in.ReadCode();
  ++c.line;
  if (c.code != LineFileName && c.code != LineSection && !c.in.AtEnd()) {
    c.BadCode();
  }
}

// A section line and any that follow it; false at the end of the list.
bool CheckSectionLines(BlockCheck& c) {
  c.Value();
  c.NextCode();
  while (c.code == LineSection) {
    c.Value();
    c.NextCode();
  }
  if (c.in.AtEnd()) return false;
  c.Expect({LineFileName});
  return true;
}

// The file entries from the one whose code was just read, and the sections
// after them, to the end of the list or to the next piece's start.
void CheckEntries(BlockCheck& c) {
  do {
    do {
      if (c.MeetsNextPiece()) return;
      CheckFileEntry(c);
    } while (c.code != LineSection && !c.in.AtEnd());
  } while (!c.in.AtEnd() && CheckSectionLines(c));
}

void CheckSections(BlockCheck& c) {
  if (CheckSectionLines(c)) CheckEntries(c);
}

// Where the pieces after the first begin: just past the code of the first
// file name line (CR LF, code 7) from each share of the list on. Every CR
// ends a line, so that is where a line begins whatever came before it; what
// the check is in the middle of there, the pass before tells.
std::vector<std::size_t> PieceStarts(std::string_view bytes, const ValidateSizes& sizes) {
  std::vector<std::size_t> starts;
  const std::size_t shares = bytes.size() / std::max<std::size_t>(sizes.PieceBytes, 1);
  if (shares < 2) return starts;
  const std::size_t most = sizes.Pieces > 0 ? sizes.Pieces : std::min<std::size_t>(Processors(), kMostPieces);
  // Each piece's pass holds its block and its messages; the mapped pages
  // all passes hold together come off the budget first.
  const std::size_t eachPass = sizes.BlockBytes + kMaxListMessages * (kMaxListValue / 2);
  const std::size_t pieces = std::min({most, shares, ThreadsWithinBudget(most, eachPass, kHeldPages)});
  static constexpr std::string_view kNameLine("\r\n\x07", 3);
  for (std::size_t i = 1; i < pieces; ++i) {
    // From the share's start, or past the last start when that lies further.
    const std::size_t from = std::max(bytes.size() / pieces * i, starts.empty() ? 0 : starts.back());
    const std::size_t at = bytes.find(kNameLine, from);
    if (at == std::string_view::npos) break;
    starts.push_back(at + kNameLine.size());
  }
  return starts;
}

// How far each of that many passes side by side reads between letting go.
std::size_t PassReleaseStep(std::size_t passes) {
  return passes == 1 ? kReleaseStep : std::max(kLeastReleaseStep, kHeldPages / passes);
}

// What one pass found: its messages (without line numbers), how many lines
// it took, and the pass whose piece it came to (0 for none: the first pass
// is no piece).
struct PassFound {
  ValidationResult result;
  std::vector<long> messageLines;
  long lines = 0;
  std::size_t next = 0;
  std::exception_ptr failed;
};

// Keeps what the pass's check found.
void KeepFound(BlockCheck& c, PassFound& found) {
  found.messageLines = std::move(c.messageLines);
  found.lines = c.line;
  found.next = c.metPass;
}

// Checks the list from piece index's start, a file entry's name whose code
// is read, to the end or to the start of a later piece.
void CheckPiece(BlockListReader& in, PassFound& found, FileView& view, const std::vector<std::size_t>& starts,
                std::size_t index) {
  in.ReleaseEvery(PassReleaseStep(starts.size() + 1));
  in.OpenPiece(view, starts[index - 1]);
  BlockCheck c{in, found.result};
  c.code = LineFileName;
  c.pieceStarts = &starts;
  c.nextPiece = index;
  CheckEntries(c);
  KeepFound(c, found);
  in.Close();
}

// The messages of a pass, numbered: its lines come after `before` others.
void AppendNumbered(ValidationResult& into, const PassFound& pass, long before) {
  const std::vector<std::string>& messages = pass.result.Messages;
  for (std::size_t i = 0; i < messages.size() && into.Messages.size() < kMaxListMessages; ++i)
    into.Messages.push_back(Cut(messages[i] + " in line " + IntText(before + pass.messageLines[i]) + "."));
}

}  // namespace

BlockValidator::BlockValidator(const ValidateSizes& sizes)
    : sizes_(sizes), reader_(std::make_unique<BlockListReader>(sizes.BlockBytes)) {}
BlockValidator::~BlockValidator() = default;

// The first pass reads the list from its start, the later pieces' passes
// beside it, each on a thread of its own while this one waits (a thread
// that goes on working beside new ones shares its processor with one of
// them for a while). The result follows the passes from one to the piece
// it came to, as the check from end to end would have gone: a pass's fault
// counts only when the result comes to it.
ValidationResult BlockValidator::Validate(Run& run, const std::string& listName) {
  reader_->Open(run.disk, JoinPath(run.config.NetfilesPath, listName + ".asf"));
  const std::vector<std::size_t> starts = PieceStarts(reader_->View().Bytes(), sizes_);
  reader_->ReleaseEvery(PassReleaseStep(starts.size() + 1));
  std::vector<PassFound> found(starts.size() + 1);  // the first pass's, then each piece's
  ListAkas akas(ListNameToAddress(listName));
  auto checkFirst = [&](PassFound& first) {
    BlockCheck c{*reader_, first.result};
    c.pieceStarts = &starts;
    CheckHeader(c, run.config, akas);
    CheckMagicNames(c);
    CheckSections(c);
    KeepFound(c, first);
  };
  if (starts.empty()) {
    try {
      checkFirst(found[0]);
    } catch (...) {
      found[0].failed = std::current_exception();
    }
  } else {
    std::vector<std::unique_ptr<BlockListReader>> readers;
    for (std::size_t i = 1; i <= starts.size(); ++i)
      readers.push_back(std::make_unique<BlockListReader>(sizes_.BlockBytes));
    auto pass = [&](std::size_t& i, Workers<std::size_t, PassFound>::Handing& out) {
      PassFound made;
      if (i == 0) checkFirst(made);
      else CheckPiece(*readers[i - 1], made, reader_->View(), starts, i);
      out.GiveLast(made);
    };
    // Every pass has ended before the view goes, whatever happens here.
    Workers<std::size_t, PassFound> passes(static_cast<unsigned>(found.size()), {.Items = found.size()},
                                           [&pass] { return pass; });
    for (std::size_t i = 0; i < found.size(); ++i) passes.Hand(i);
    PassFound taken;
    for (PassFound& f : found) {
      try {
        passes.TakeItem(taken, [&f](PassFound& made) { f = std::move(made); });
      } catch (...) {
        f.failed = std::current_exception();
      }
    }
  }
  reader_->Close();

  ValidationResult result;
  long before = 0;
  piecesUsed_ = 0;
  std::size_t at = 0;
  do {
    const PassFound& pass = found[at];
    if (pass.failed) std::rethrow_exception(pass.failed);
    AppendNumbered(result, pass, before);
    result.Unusable = result.Unusable || pass.result.Unusable;
    before += pass.lines;
    ++piecesUsed_;
    at = pass.next;
  } while (at != 0);
  result.Akas = akas.NewestFirst();
  return result;
}

}  // namespace zlx
