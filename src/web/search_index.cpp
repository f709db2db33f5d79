// Writing the search index: each node's records deflated on their own, so
// that nodes are deflated side by side and the index never sits in memory
// uncompressed.
#include "web/search_index.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include <libdeflate.h>

#include "core/address.h"
#include "core/text.h"

namespace zlx::web {

namespace {

constexpr char kColumnEnd = '\x1A';
constexpr char kValueEnd = '\r';

// The fastest level: on the lists it deflates twice as fast as level 2, and
// the index is only 4 % larger than at level 6, which takes five times as long.
constexpr int kDeflateLevel = 1;

struct CompressorFree {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// A compressor with room for its output. Nodes are made on threads that
// live for one node each, so the compressors are kept here, not per thread:
// their tables and the room are set up once for the whole site.
struct Deflater {
  std::unique_ptr<libdeflate_compressor, CompressorFree> Compressor;
  std::string Out;
};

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
    auto d = std::make_unique<Deflater>();
    d->Compressor.reset(libdeflate_alloc_compressor(kDeflateLevel));
    if (!d->Compressor) throw std::bad_alloc();
    return d;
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
  const std::size_t bound = libdeflate_deflate_compress_bound(d->Compressor.get(), bytes.size());
  if (d->Out.size() < bound) d->Out.resize(bound);
  const std::size_t size =
      libdeflate_deflate_compress(d->Compressor.get(), bytes.data(), bytes.size(), d->Out.data(), d->Out.size());
  if (size == 0) throw std::bad_alloc();  // the bound is always enough
  std::string text = Base64(std::string_view(d->Out.data(), size));
  Deflaters().Give(std::move(d));
  return text;
}

}  // namespace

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

std::vector<std::string_view> IndexScriptHead(const std::string& settings) {
  static const std::string kHead = "// The search index of this site, written by zanderlox-web.\nZLX_INDEX = {";
  std::vector<std::string_view> parts = {kHead, settings};
  if (!settings.empty()) parts.push_back(", ");
  parts.push_back("\"data\": [");
  return parts;
}

std::string_view IndexScriptBefore(std::size_t i) { return i == 0 ? "\n\"" : ",\n\""; }

std::string_view IndexScriptAfter() { return "\""; }

std::string_view IndexScriptTail() { return "]};\n"; }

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
