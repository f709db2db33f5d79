// Reading one list for the site in place, by the search's line rules.
#include "web/node.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "core/dates.h"
#include "core/text.h"
#include "core/vectors.h"
#include "filelists/format.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace zlx::web {

namespace {

// The bytes that end a value: CR, and Ctrl-Z, which ends the list too.
constexpr unsigned char kCr = '\r';

// True for a byte that some byte table of some code page writes other than
// as itself: controls, DEL, bytes from 128 up and the marks HTML or JSON
// escape. A value without any of them is written as it is everywhere.
constexpr bool IsSpecial(unsigned char c) {
  return c < 0x20 || c >= 0x7F || c == '"' || c == '&' || c == '\'' || c == '<' || c == '>' || c == '\\';
}

// The first CR or Ctrl-Z from at on (or end), telling in special whether a
// byte before it is special. The plain walk, and the tail of the wide ones.
const char* ValueEndPlain(const char* at, const char* end, bool& special) {
  for (; at < end; ++at) {
    const unsigned char c = static_cast<unsigned char>(*at);
    if (c == kCr || c == kEndOfList) return at;
    special = special || IsSpecial(c);
  }
  return end;
}

#if defined(__SSE2__)
// Sixteen bytes a step: the mask of the ends and that of the special bytes.
const char* ValueEndSse2(const char* at, const char* end, bool& special) {
  const __m128i cr = _mm_set1_epi8('\r'), sub = _mm_set1_epi8(kEndOfList), blank = _mm_set1_epi8(0x20),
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
  return ValueEndPlain(at, end, special);
}
#endif

#if defined(__x86_64__)
// The same 32 bytes a step, the special bytes found by their two halves:
// each half looks up the classes of byte it can belong to, and a byte is
// special when its halves share one (controls and bytes from 128 up by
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
  const __m256i cr = _mm256_set1_epi8('\r'), sub = _mm256_set1_epi8(kEndOfList), nibble = _mm256_set1_epi8(0x0F),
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

// Reads a list held in memory exactly as ListReader reads it from the disk
// (codes, values of at most 255 bytes, line ends, the end of the list at a
// Ctrl-Z or the last byte), handing out views into the bytes instead of copies.
class HeldListReader {
 public:
  explicit HeldListReader(std::string_view bytes)
      : at_(bytes.data()), end_(bytes.data() + bytes.size()), wide_(WidestVectors() >= VectorLevel::Avx2) {}
  int ReadCode() {
    const int c = Peek();
    if (!ended_) ++at_;
    return c;
  }
  // The value and the line's end; special is set when a byte of the whole
  // value (kept or not) is special.
  std::string_view ReadRest(bool& special) {
    if (ended_) return {};
    const char* from = at_;
    at_ = ValueEnd(from, special);
    const std::string_view value(from, std::min<std::size_t>(static_cast<std::size_t>(at_ - from), 255));
    if (at_ == end_ || static_cast<unsigned char>(*at_) == kEndOfList) {
      ended_ = true;
    } else {
      ++at_;  // the CR
      if (Peek() == '\n') ++at_;
    }
    return value;
  }
  std::string_view ReadRest() {
    bool special = false;
    return ReadRest(special);
  }

 private:
  int Peek() {
    if (ended_) return kEndOfList;
    if (at_ == end_ || static_cast<unsigned char>(*at_) == kEndOfList) {
      ended_ = true;
      return kEndOfList;
    }
    return static_cast<unsigned char>(*at_);
  }
  const char* ValueEnd(const char* from, bool& special) const {
#if defined(__x86_64__)
    if (wide_) return ValueEndAvx2(from, end_, special);
#endif
#if defined(__SSE2__)
    return ValueEndSse2(from, end_, special);
#else
    return ValueEndPlain(from, end_, special);
#endif
  }
  const char* at_;
  const char* end_;
  bool ended_ = false;
  const bool wide_;
};

// What the search's plain reader (ReadListItems, in the test kit) hands over,
// in its order and with its rules (node_test holds the two together), into
// the node.
void ReadItems(std::string_view bytes, const std::string& listName, WebNode& node) {
  HeldListReader r(bytes);
  r.ReadCode();
  r.ReadRest();
  r.ReadCode();
  r.ReadRest();
  int code = r.ReadCode();
  node.Main = ListNameToAddress(listName);
  if (code == LineAddress) {
    node.Main = ParseAddress(r.ReadRest());
    code = r.ReadCode();
  }
  // An AKA that is the main address again is no second address: it is
  // neither shown nor counted.
  while (code == LineAka) {
    const NodeAddress aka = ParseAddress(r.ReadRest());
    if (!(aka == node.Main)) node.Akas.push_back(aka);
    code = r.ReadCode();
  }
  std::reverse(node.Akas.begin(), node.Akas.end());  // the last line first
  if (code == LineName) {
    node.Name = r.ReadRest();
    code = r.ReadCode();
  }
  if (code == LinePhone) {
    node.Phone = r.ReadRest();
    code = r.ReadCode();
  }
  // Once the magic filenames start, every line up to the first section is
  // taken as one, whatever its code.
  if (code == LineMagicName) {
    do {
      MagicName magic{std::string(r.ReadRest()), {}};
      code = r.ReadCode();
      if (code == LineMagicDescription) {
        magic.Description = r.ReadRest();
        code = r.ReadCode();
      }
      node.Magic.push_back(std::move(magic));
    } while (code != LineSection && code != kEndOfList);
  }
  if (code != LineSection) return;
  node.Sections.push_back({std::string(r.ReadRest()), {}});
  std::vector<ListedFile>* files = &node.Sections.back().Files;
  for (code = r.ReadCode(); code != kEndOfList; code = r.ReadCode()) {
    if (code == LineSection) {
      node.Sections.push_back({std::string(r.ReadRest()), {}});
      files = &node.Sections.back().Files;
    } else if (code == LineFileName) {
      bool special = false;
      ListedFile& f = files->emplace_back();
      f.Name = r.ReadRest(special);
      r.ReadCode();
      f.Length = r.ReadRest(special);
      r.ReadCode();
      f.Date = r.ReadRest(special);
      r.ReadCode();
      f.Description = r.ReadRest(special);
      f.Plain = !special;
    }
    // Any other byte is passed over by itself.
  }
}

}  // namespace

long WebNode::FileCount() const {
  long count = 0;
  for (const ListedSection& s : Sections) count += static_cast<long>(s.Files.size());
  return count;
}

std::string WebNode::PageName() const {
  std::string name = ListName;
  std::transform(name.begin(), name.end(), name.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  // A list's file name may be as long as the file system allows, and the
  // page's prefix and extension would then make a name it refuses: a long
  // name keeps its head and is told apart by a hash of the whole.
  if (name.size() > kMostPageNameBytes) {
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (unsigned char c : ListName) hash = (hash ^ c) * 1099511628211ull;
    static const char kHex[] = "0123456789abcdef";
    name.resize(kMostPageNameBytes - 17);
    name += '-';
    for (int shift = 60; shift >= 0; shift -= 4) name += kHex[hash >> shift & 15];
  }
  return "node-" + name + ".html";
}

std::string WebNode::PageHref() const {
  static const char kHex[] = "0123456789ABCDEF";
  std::string href = "./";
  for (char ch : PageName()) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) || c == '.' || c == '-' || c == '_' || c == '~') {
      href += ch;
    } else {
      href += '%';
      href += kHex[c >> 4];
      href += kHex[c & 15];
    }
  }
  return href;
}

HeldList LoadList(Disk& disk, const ServerConfig& config, const std::string& listName, std::string buffer,
                  std::size_t expected) {
  HeldList list{listName, JoinPath(config.FileListPath, listName + ".asf"), std::move(buffer), {}};
  std::unique_ptr<ReadHandle> in = disk.OpenRead(list.Path);
  // Read in growing pieces straight into the string: no copy, little zeroing.
  std::size_t have = 0;
  // Room for the whole list and one byte, so that the read that finds its
  // end needs no more; within the buffer's memory when it has enough.
  list.Bytes.resize(std::max<std::size_t>(expected + 1, 1 << 16));
  for (;;) {
    if (have == list.Bytes.size()) list.Bytes.resize(list.Bytes.size() * 2);
    const std::size_t got = in->Read(list.Bytes.data() + have, list.Bytes.size() - have);
    if (got == 0) break;
    have += got;
  }
  list.Bytes.resize(have);
  list.Stamp = disk.GetStamp(list.Path);
  return list;
}

WebNode ReadWebNode(const HeldList& list, const ServerConfig& config) {
  WebNode node;
  node.ListName = list.ListName;
  ListReader reader(list.Bytes);
  node.Listing = ReadNodeListing(reader, list.ListName, list.Stamp ? FileDateText(*list.Stamp) : std::string(),
                                 config.SystemAddress.Zone);
  ReadItems(list.Bytes, list.ListName, node);
  node.Listing.AkaCount = static_cast<long>(node.Akas.size());
  return node;
}

std::string ShownName(const std::string& name) {
  std::string shown = name;
  std::replace(shown.begin(), shown.end(), '_', ' ');
  return shown;
}

std::string ShownDate(const std::string& date) {
  std::string shown;
  AppendShownDate(shown, date);
  return shown;
}

// A reader of a web page expects the ISO form the footer uses; the century
// is windowed as everywhere else (00 to 79 are 20xx). A date that is no six
// digits is shown as the netmail replies show it, so nothing is hidden.
void AppendShownDate(std::string& out, std::string_view date) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (date.size() == 6 && std::all_of(date.begin(), date.end(), digit)) {
    const bool twentieth = date[0] >= '8';
    const char shown[10] = {twentieth ? '1' : '2', twentieth ? '9' : '0', date[0], date[1], '-',
                            date[2], date[3], '-', date[4], date[5]};
    out.append(shown, sizeof shown);
    return;
  }
  AppendListDateText(out, date);
}

}  // namespace zlx::web
