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

// Before deflating, a node's records are nine columns, each a run of values
// ended by CR and the column ended by Ctrl-Z: the two bytes no list value
// can hold. Like values stand together, which deflates far better than
// one record per file:
//   1. the node: list name, link to its page, address line, AKAs (last line
//      first, blank-separated), name with blanks, telephone
//   2., 3. the magic filenames and their descriptions
//   4., 5. the section names and how many files each has, in decimal
//   6.-9. the files of all sections in list order: names, lengths, dates,
//      descriptions
// Written into out (emptied first; its memory is kept).
void IndexRecords(const WebNode& node, CodePage page, std::string& out);

// One node's records as raw deflate data of its own (a complete stream),
// in base64, so that nodes are deflated side by side and read apart.
// records is room for the records before they are deflated.
std::string IndexPiece(const WebNode& node, CodePage page, std::string& records);

// The script ZLX_INDEX = {settings..., "data": [pieces in base64]}, written
// as the pieces come: the head, then for the piece at position i (from 0)
// what goes before it, the piece and what goes after it, then the tail.
// settings is the body of a JSON object; the parts of the head view it.
std::vector<std::string_view> IndexScriptHead(const std::string& settings);
std::string_view IndexScriptBefore(std::size_t i);
std::string_view IndexScriptAfter();
std::string_view IndexScriptTail();

// Standard base64 with padding.
std::string Base64(std::string_view bytes);

}  // namespace zlx::web
