// Writing the search index: records in list order, deflated as they come so
// that a large network never sits in memory uncompressed.
#include "web/search_index.h"

#include <new>

#include "core/address.h"

namespace zlx::web {

namespace {

constexpr char kFieldEnd = '\x1A';
constexpr char kRecordEnd = '\r';
constexpr std::size_t kDeflateChunk = 1 << 16;

}  // namespace

SearchIndexWriter::SearchIndexWriter(CodePage page) : page_(page) {
  // Raw deflate (no zlib header), which the browser's DecompressionStream reads as "deflate-raw".
  if (deflateInit2(&stream_, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) throw std::bad_alloc();
}

SearchIndexWriter::~SearchIndexWriter() { deflateEnd(&stream_); }

void SearchIndexWriter::Record(std::initializer_list<std::string> fields) {
  bool first = true;
  for (const std::string& f : fields) {
    if (!first) pending_ += kFieldEnd;
    pending_ += ToUtf8(f, page_);
    first = false;
  }
  pending_ += kRecordEnd;
  if (pending_.size() >= kDeflateChunk) {
    Deflate(pending_, Z_NO_FLUSH);
    pending_.clear();
  }
}

void SearchIndexWriter::AddNode(const WebNode& node) {
  std::string akas;
  for (const NodeAddress& a : node.Akas) akas += (akas.empty() ? "" : " ") + AddressText(a);
  Record({node.ListName, AddressText(node.Main), akas, ShownName(node.Name), node.Phone});
  for (const MagicName& m : node.Magic) Record({m.Name, m.Description});
  for (const ListedSection& s : node.Sections) {
    Record({s.Name});
    for (const ListedFile& f : s.Files) Record({f.Name, f.Length, f.Date, f.Description});
  }
}

void SearchIndexWriter::Deflate(const std::string& bytes, int flush) {
  plain_ += bytes.size();
  stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream_.avail_in = static_cast<uInt>(bytes.size());
  char out[kDeflateChunk];
  int status;
  do {
    stream_.next_out = reinterpret_cast<Bytef*>(out);
    stream_.avail_out = sizeof out;
    status = deflate(&stream_, flush);
    if (status == Z_STREAM_ERROR) throw std::bad_alloc();
    deflated_.append(out, sizeof out - stream_.avail_out);
  } while (stream_.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
}

std::string SearchIndexWriter::Finish(const std::string& settings) {
  if (!finished_) {
    Deflate(pending_, Z_FINISH);
    pending_.clear();
    finished_ = true;
  }
  return "// The search index of this site, written by zanderlox-web.\nZLX_INDEX = {" + settings +
         (settings.empty() ? "" : ", ") + "\"size\": " + std::to_string(plain_) + ", \"data\": \"" +
         Base64(deflated_) + "\"};\n";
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
