// Writing the search index: each node's records deflated on their own, so
// that nodes are deflated side by side and the stream never sits in memory
// uncompressed.
#include "web/search_index.h"

#include <new>

#include <zlib.h>

#include "core/address.h"

namespace zlx::web {

namespace {

constexpr char kFieldEnd = '\x1A';
constexpr char kRecordEnd = '\r';

// Deflates bytes as raw deflate (no zlib header: the browser's
// DecompressionStream reads it as "deflate-raw"). A sync flush ends the piece
// on a byte boundary without marking it last; finish marks it last.
// Level 2 keeps the index under half the lists' size at little more cost
// than the fastest level; higher levels cost far more time for little gain.
std::string Deflate(const std::string& bytes, bool finish) {
  z_stream z{};
  if (deflateInit2(&z, 2, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) throw std::bad_alloc();
  std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&z, finish ? Z_FINISH : Z_SYNC_FLUSH);
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
  if (status != (finish ? Z_STREAM_END : Z_OK)) throw std::bad_alloc();
  return out;
}

}  // namespace

std::string IndexRecords(const WebNode& node, CodePage page) {
  const ByteTable& utf8 = TablesFor(page).Utf8;
  std::string out;
  auto field = [&](const std::string& bytes, char end) {
    utf8.Append(out, bytes);
    out += end;
  };
  std::string akas;
  for (const NodeAddress& a : node.Akas) {
    if (!akas.empty()) akas += ' ';
    akas += AddressText(a);
  }
  field(node.ListName, kFieldEnd);
  field(node.PageHref(), kFieldEnd);
  field(AddressText(node.Main), kFieldEnd);
  field(akas, kFieldEnd);
  field(ShownName(node.Name), kFieldEnd);
  field(node.Phone, kRecordEnd);
  for (const MagicName& m : node.Magic) {
    field(m.Name, kFieldEnd);
    field(m.Description, kRecordEnd);
  }
  for (const ListedSection& s : node.Sections) {
    field(s.Name, kRecordEnd);
    for (const ListedFile& f : s.Files) {
      field(f.Name, kFieldEnd);
      field(f.Length, kFieldEnd);
      field(f.Date, kFieldEnd);
      field(f.Description, kRecordEnd);
    }
  }
  return out;
}

std::string IndexPiece(const WebNode& node, CodePage page) { return Base64(Deflate(IndexRecords(node, page), false)); }

std::vector<std::string_view> IndexScript(const std::string& settings, const std::vector<std::string>& pieces) {
  static const std::string kHead = "// The search index of this site, written by zanderlox-web.\nZLX_INDEX = {";
  static const std::string kLast = Base64(Deflate("", true));
  static const std::string kSettingsEnd = ", ";
  std::vector<std::string_view> parts = {kHead, settings};
  if (!settings.empty()) parts.push_back(kSettingsEnd);
  parts.push_back("\"data\": [");
  for (const std::string& p : pieces) {
    parts.push_back("\n\"");
    parts.push_back(p);
    parts.push_back("\",");
  }
  parts.push_back("\n\"");
  parts.push_back(kLast);
  parts.push_back("\"]};\n");
  return parts;
}

std::string Base64(const std::string& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                 static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += kDigits[(v >> 6) & 63];
    out += kDigits[v & 63];
  }
  if (i < bytes.size()) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace zlx::web
