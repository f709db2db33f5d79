// The search index the search page loads: every node, section, magic
// filename and file entry in list order, deflated and carried in a script
// file, so that the page works from a web server and from files opened directly.
#pragma once

#include <cstddef>
#include <string>

#include <zlib.h>

#include "web/codepage.h"
#include "web/node.h"

namespace zlx::web {

// Before deflating, the index is one record per line, each ended by CR, its
// fields separated by Ctrl-Z: the two bytes no list value can hold. The
// number of fields tells the kind of record, so none needs a tag:
//   5 fields: a node: list name, address line, AKAs (last line first,
//             blank-separated), name with blanks, telephone
//   2 fields: a magic filename and its description
//   1 field:  a section name
//   4 fields: a file: name, length, date, description
class SearchIndexWriter {
 public:
  explicit SearchIndexWriter(CodePage page);
  ~SearchIndexWriter();
  SearchIndexWriter(const SearchIndexWriter&) = delete;
  SearchIndexWriter& operator=(const SearchIndexWriter&) = delete;

  void AddNode(const WebNode& node);
  // The script: ZLX_INDEX = {station facts..., "data": base64 of the raw
  // deflate stream}. settings is a JSON object body (without braces) put in front.
  std::string Finish(const std::string& settings);
  // Bytes of the index before deflating.
  std::size_t PlainSize() const { return plain_; }

 private:
  void Record(std::initializer_list<std::string> fields);
  void Deflate(const std::string& bytes, int flush);

  CodePage page_;
  z_stream stream_{};
  std::string pending_, deflated_;
  std::size_t plain_ = 0;
  bool finished_ = false;
};

// Standard base64 with padding.
std::string Base64(const std::string& bytes);

}  // namespace zlx::web
