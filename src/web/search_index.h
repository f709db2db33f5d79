// The search index the search page loads: every node, section, magic
// filename and file entry in list order, deflated and carried in a script
// file, so that the page works from a web server and from files opened directly.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "web/codepage.h"
#include "web/node.h"

namespace zlx::web {

// Before deflating, the index is one record per line, each ended by CR, its
// fields separated by Ctrl-Z: the two bytes no list value can hold. The
// number of fields tells the kind of record, so none needs a tag:
//   6 fields: a node: list name, link to its page, address line, AKAs
//             (last line first, blank-separated), name with blanks, telephone
//   2 fields: a magic filename and its description
//   1 field:  a section name
//   4 fields: a file: name, length, date, description
std::string IndexRecords(const WebNode& node, CodePage page);

// One node's records as a piece of raw deflate data that ends on a byte
// boundary and is not the last, so pieces deflated apart (and at once)
// join into one stream. Returned in base64.
std::string IndexPiece(const WebNode& node, CodePage page);

// The script, in parts to be written one after the other:
// ZLX_INDEX = {settings..., "data": [pieces in base64]}, with a last piece
// that closes the stream. settings is the body of a JSON object.
std::vector<std::string_view> IndexScript(const std::string& settings, const std::vector<std::string>& pieces);

// Standard base64 with padding.
std::string Base64(const std::string& bytes);

}  // namespace zlx::web
