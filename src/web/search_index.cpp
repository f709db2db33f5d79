// Writing the search index: each node's records deflated on their own, so
// that nodes are deflated side by side and the index never sits in memory
// uncompressed.
#include "web/search_index.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#if defined(ZLX_INDEX_IGZIP)
#include <isa-l/igzip_lib.h>
#endif
#include <libdeflate.h>  // its CRC-32 in either case

#include "core/address.h"
#include "core/text.h"
#include "web/escape.h"

namespace zlx::web {

namespace {

constexpr char kColumnEnd = '\x1A';
constexpr char kValueEnd = '\r';

#if defined(ZLX_INDEX_IGZIP)

// igzip's level 0 (its fastest: one hash probe a position, no second pass
// over the bytes) with Huffman codes made for each piece from the counts of
// its first 32 KB. Measured on the bench station (64 MB of lists), one core:
// the whole write 0.47 s of CPU against 0.64 s with libdeflate's fastest
// level, for an index of 0.477 of the lists instead of 0.425. igzip's own
// codes gave 0.44 s for 0.494, codes from all of each piece 0.60 s for 0.458
// and from its first 8 KB 0.44 s for 0.500. Its level 1, faster still than
// libdeflate, is not used: on several processors at once it now and then
// deflated the same records into other bytes.
constexpr std::size_t kSampleBytes = 32 * 1024;

// At most the bytes themselves in stored blocks of 64 KB, each with a
// header of 5 bytes, and a block header for the codes.
std::size_t DeflateBound(std::size_t bytes) { return bytes + 5 * (bytes / 65535 + 1) + ISAL_DEF_MAX_HDR_SIZE + 64; }

// A deflater's counts, codes and room for its output, kept from node to
// node. Each piece is deflated from a stream set up from nothing and codes
// made from its own bytes alone, so that the same records always give the
// same bytes: a site written over kept nodes must be the site written afresh.
class Deflater {
 public:
  std::string_view Deflate(std::string_view bytes) {
    // igzip counts in 32 bits, room for the output too; records of 2 GB are
    // a list the run cannot hold beside its page and JSON anyway.
    if (bytes.size() > UINT32_MAX / 2) throw std::bad_alloc();
    const std::size_t bound = DeflateBound(bytes.size());
    if (out_.size() < bound) out_.resize(bound);
    auto* in = reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.data()));
    // Every symbol gets a code, also those the sample lacks: the rest of the
    // piece may hold them.
    counts_ = isal_huff_histogram{};
    isal_update_histogram(in, static_cast<int>(std::min(bytes.size(), kSampleBytes)), &counts_);
    if (isal_create_hufftables(&codes_, &counts_) != 0) throw std::bad_alloc();
    isal_zstream z{};
    isal_deflate_stateless_init(&z);
    z.level = 0;
    z.hufftables = &codes_;
    z.gzip_flag = IGZIP_DEFLATE;  // raw deflate: no header, no trailer
    z.flush = NO_FLUSH;
    z.end_of_stream = 1;
    z.next_in = in;
    z.avail_in = static_cast<uint32_t>(bytes.size());
    z.next_out = reinterpret_cast<uint8_t*>(out_.data());
    z.avail_out = static_cast<uint32_t>(out_.size());
    if (isal_deflate_stateless(&z) != COMP_OK) throw std::bad_alloc();  // the bound is always enough
    return std::string_view(out_.data(), z.total_out);
  }

 private:
  isal_huff_histogram counts_{};
  isal_hufftables codes_{};
  std::string out_;
};

#else

// The fastest level: on the lists it deflates twice as fast as level 2, and
// the index is only 4 % larger than at level 6, which takes five times as long.
constexpr int kDeflateLevel = 1;

struct CompressorFree {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// A compressor with room for its output, kept from node to node.
class Deflater {
 public:
  Deflater() : compressor_(libdeflate_alloc_compressor(kDeflateLevel)) {
    if (!compressor_) throw std::bad_alloc();
  }
  std::string_view Deflate(std::string_view bytes) {
    const std::size_t bound = libdeflate_deflate_compress_bound(compressor_.get(), bytes.size());
    if (out_.size() < bound) out_.resize(bound);
    const std::size_t size =
        libdeflate_deflate_compress(compressor_.get(), bytes.data(), bytes.size(), out_.data(), out_.size());
    if (size == 0) throw std::bad_alloc();  // the bound is always enough
    return std::string_view(out_.data(), size);
  }

 private:
  std::unique_ptr<libdeflate_compressor, CompressorFree> compressor_;
  std::string out_;
};

#endif

// The deflaters are kept here, not per thread, so that each is set up once
// for the whole site, whichever worker takes it.
class DeflaterPool {
 public:
  std::unique_ptr<Deflater> Take() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!idle_.empty()) {
        std::unique_ptr<Deflater> d = std::move(idle_.back());
        idle_.pop_back();
        return d;
      }
    }
    return std::make_unique<Deflater>();
  }
  void Give(std::unique_ptr<Deflater> d) {
    std::lock_guard<std::mutex> lock(mutex_);
    idle_.push_back(std::move(d));
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<Deflater>> idle_;
};

DeflaterPool& Deflaters() {
  static DeflaterPool pool;
  return pool;
}

// Raw deflate (no zlib header): the browser's DecompressionStream reads it
// as "deflate-raw". Returned in base64.
std::string DeflatedBase64(std::string_view bytes) {
  std::unique_ptr<Deflater> d = Deflaters().Take();
  std::string text = Base64(d->Deflate(bytes));
  Deflaters().Give(std::move(d));
  return text;
}

}  // namespace

// The catalogue is deflated at libdeflate's fastest level, as its members
// are made on the workers beside the pages. Measured on the bench station
// (69 MB of JSON in 241 members, one core): level 1 takes 0.25 s for 25.1 MB,
// level 3 0.54 s for 24.4 MB, level 6 0.99 s for 23.8 MB; igzip, fastest of
// all (level 0 with codes from each member's first 32 KB 0.14 s for 26.8 MB,
// its level 3 0.15 s for 25.4 MB), leaves the site past twice the lists.
constexpr int kCatalogueLevel = 1;

std::string GzipMember(std::string_view text) {
  static const char kHeader[10] = {'\x1f', '\x8b', 8, 0, 0, 0, 0, 0, 0, 3};  // deflate, no flags, Unix
  struct Free {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
  };
  thread_local std::unique_ptr<libdeflate_compressor, Free> compressor(libdeflate_alloc_compressor(kCatalogueLevel));
  if (!compressor) throw std::bad_alloc();
  std::string member(kHeader, sizeof kHeader);
  member.resize(sizeof kHeader + libdeflate_deflate_compress_bound(compressor.get(), text.size()));
  const std::size_t size = libdeflate_deflate_compress(compressor.get(), text.data(), text.size(),
                                                       member.data() + sizeof kHeader, member.size() - sizeof kHeader);
  if (size == 0) throw std::bad_alloc();  // the bound is always enough
  member.resize(sizeof kHeader + size);
  const std::uint32_t crc = libdeflate_crc32(0, text.data(), text.size());
  const std::uint32_t length = static_cast<std::uint32_t>(text.size());  // modulo 2^32, as the format says
  for (std::uint32_t v : {crc, length})
    for (int shift = 0; shift < 32; shift += 8) member += static_cast<char>(v >> shift & 255);
  return member;
}

void IndexRecords(const WebNode& node, CodePage page, std::string& out) {
  const ByteTable& utf8 = TablesFor(page).Utf8;
  std::size_t bytes = 256;
  for (const ListedSection& s : node.Sections)
    for (const ListedFile& f : s.Files) bytes += f.Name.size() + f.Length.size() + f.Date.size() + f.Description.size() + 4;
  out.clear();
  out.reserve(bytes + bytes / 8);
  auto value = [&](std::string_view text) {
    utf8.Append(out, text);
    out += kValueEnd;
  };
  std::string akas;
  for (const NodeAddress& a : node.Akas) {
    if (!akas.empty()) akas += ' ';
    akas += AddressText(a);
  }
  for (const std::string& v : {node.ListName, node.PageHref(), AddressText(node.Main), akas, ShownName(node.Name), node.Phone})
    value(v);
  out += kColumnEnd;
  for (const MagicName& m : node.Magic) value(m.Name);
  out += kColumnEnd;
  for (const MagicName& m : node.Magic) value(m.Description);
  out += kColumnEnd;
  for (const ListedSection& s : node.Sections) value(s.Name);
  out += kColumnEnd;
  for (const ListedSection& s : node.Sections) value(IntText(static_cast<long>(s.Files.size())));
  out += kColumnEnd;
  for (std::string_view ListedFile::*field : {&ListedFile::Name, &ListedFile::Length, &ListedFile::Date, &ListedFile::Description}) {
    for (const ListedSection& s : node.Sections)
      for (const ListedFile& f : s.Files) {
        utf8.Append(out, f.*field, f.Plain);
        out += kValueEnd;
      }
    out += kColumnEnd;
  }
}

std::string IndexPiece(const WebNode& node, CodePage page, std::string& records) {
  IndexRecords(node, page, records);
  return DeflatedBase64(records);
}

std::string GramBits(std::string_view records) {
  std::string bits(kGramBytes, '\0');
  auto* set = reinterpret_cast<unsigned char*>(bits.data());
  const auto upper = [](unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c; };
  // The columns a search tests: magic names and descriptions, file names
  // and descriptions (see IndexRecords).
  constexpr bool kTested[9] = {false, true, true, false, false, true, false, false, true};
  std::size_t column = 0, at = 0;
  while (at < records.size() && column < 9) {
    const std::size_t end = std::min(records.find(kColumnEnd, at), records.size());
    if (kTested[column]) {
      const auto* p = reinterpret_cast<const unsigned char*>(records.data());
      unsigned char a = 0, b = 0;
      std::size_t run = 0;  // bytes of the value so far, up to three
      for (std::size_t i = at; i < end; ++i) {
        if (p[i] == static_cast<unsigned char>(kValueEnd)) {
          run = 0;
          continue;
        }
        const unsigned char c = upper(p[i]);
        if (run >= 2) {
          const std::uint32_t g = GramBucket(a, b, c);
          set[g >> 3] = static_cast<unsigned char>(set[g >> 3] | 1u << (g & 7));
        }
        a = b;
        b = c;
        ++run;
      }
    }
    at = end + 1;
    ++column;
  }
  return bits;
}

std::string PieceScript(const std::string& listName, std::string_view piece) {
  std::string script = "ZLX_PIECE(" + Json(listName) + ",\"";
  script.reserve(script.size() + piece.size() + 4);
  script += piece;
  script += "\");\n";
  return script;
}

std::string ContentTag(std::string_view bytes) {
  static const char kHex[] = "0123456789abcdef";
  const std::uint64_t hash = std::hash<std::string_view>{}(bytes);
  std::string tag;
  for (int shift = 44; shift >= 0; shift -= 4) tag += kHex[hash >> shift & 15];
  return tag;
}

std::string PieceFileName(const std::string& pageName, const std::string& tag) {
  const std::size_t dot = pageName.rfind('.');
  return pageName.substr(0, dot) + "-" + tag + ".js";
}

std::string GramGroupName(std::size_t group, const std::string& tag) {
  static const char kHex[] = "0123456789abcdef";
  return std::string("grams-") + kHex[group >> 4 & 15] + kHex[group & 15] + "-" + tag + ".js";
}

std::string GramScript(std::size_t group, const std::vector<const std::string*>& nodeBits) {
  std::string bytes;
  bytes.reserve(nodeBits.size() * kGramGroupBytes);
  for (const std::string* bits : nodeBits) bytes.append(*bits, group * kGramGroupBytes, kGramGroupBytes);
  // A node's buckets are mostly empty: deflated they are a fifth.
  return "ZLX_GRAMS(" + IntText(static_cast<long>(group)) + ",\"" + DeflatedBase64(bytes) + "\");\n";
}

std::optional<std::string> Inflated(std::string_view deflated, std::size_t size) {
  struct Free {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
  };
  thread_local std::unique_ptr<libdeflate_decompressor, Free> d(libdeflate_alloc_decompressor());
  if (!d) throw std::bad_alloc();
  std::string out(size, '\0');
  if (libdeflate_deflate_decompress(d.get(), deflated.data(), deflated.size(), out.data(), size, nullptr) !=
      LIBDEFLATE_SUCCESS)
    return std::nullopt;
  return out;
}

std::string IndexManifest(const std::string& settings, const std::vector<std::size_t>& groupBytes,
                          const std::vector<std::string>& groupFiles, const std::vector<std::string>& entries) {
  std::string s = "// The search index of this site, written by zanderlox-web: what the search\n"
                  "// page opens with. The nodes' pieces and the trigram groups are fetched as a\n"
                  "// search needs them.\nZLX_INDEX = {" + settings + (settings.empty() ? "" : ", ") +
                  "\"gramBits\": " + IntText(static_cast<long>(kGramBits)) + ", \"gramGroups\": " +
                  IntText(static_cast<long>(kGramGroups)) + ", \"grams\": [";
  for (std::size_t g = 0; g < groupBytes.size(); ++g)
    s += (g ? "," : "") + IntText(static_cast<long>(groupBytes[g]));
  s += "], \"gramFiles\": [";
  for (std::size_t g = 0; g < groupFiles.size(); ++g) s += (g ? "," : "") + Json(groupFiles[g]);
  s += "],\n\"nodes\": [";
  for (std::size_t i = 0; i < entries.size(); ++i) s += (i ? ",\n" : "\n") + entries[i];
  return s + "]};\n";
}

namespace {

constexpr char kBase64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The two digits of every 12 bits: three bytes are two look-ups.
struct DigitPairs {
  char Pair[4096][2];
  DigitPairs() {
    for (int v = 0; v < 4096; ++v) {
      Pair[v][0] = kBase64Digits[v >> 6];
      Pair[v][1] = kBase64Digits[v & 63];
    }
  }
};

}  // namespace

std::string Base64(std::string_view bytes) {
  static const DigitPairs kPairs;
  std::string out((bytes.size() + 2) / 3 * 4, '=');
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  char* to = out.data();
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3, to += 4) {
    const unsigned v = in[i] << 16 | in[i + 1] << 8 | in[i + 2];
    std::memcpy(to, kPairs.Pair[v >> 12], 2);
    std::memcpy(to + 2, kPairs.Pair[v & 4095], 2);
  }
  if (i < bytes.size()) {
    const bool two = i + 1 < bytes.size();
    const unsigned v = in[i] << 16 | (two ? in[i + 1] << 8 : 0);
    to[0] = kBase64Digits[v >> 18];
    to[1] = kBase64Digits[(v >> 12) & 63];
    if (two) to[2] = kBase64Digits[(v >> 6) & 63];
  }
  return out;
}

}  // namespace zlx::web

namespace zlx::web {

std::optional<std::string> FromBase64(std::string_view text) {
  static const struct DigitOf {
    int Of[256];
    DigitOf() {
      for (int& d : Of) d = -1;
      for (int i = 0; i < 64; ++i) Of[static_cast<unsigned char>(kBase64Digits[i])] = i;
    }
  } kDigitOf;
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  unsigned value = 0;
  int bits = 0;
  std::size_t padding = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '=') {
      if (i + 2 < text.size()) return std::nullopt;
      ++padding;
      continue;
    }
    if (padding) return std::nullopt;
    const int digit = kDigitOf.Of[static_cast<unsigned char>(c)];
    if (digit < 0) return std::nullopt;
    value = value << 6 | static_cast<unsigned>(digit);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>(value >> bits & 255);
    }
  }
  return out;
}

}  // namespace zlx::web
