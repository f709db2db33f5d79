// The search index the search page loads: every node, section, magic
// filename and file entry in list order, deflated and carried in script
// files (loaded by script tags, so that the page works from a web server
// and from files opened directly, where a page may fetch nothing).
#pragma once

#include <cstdint>
#include <optional>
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
// The values are the list's bytes in UTF-8, control bytes included: the
// search tests them so, as the netmail search does, and the page shows
// them as the replies do. Written into out (emptied first; its memory is kept).
void IndexRecords(const WebNode& node, CodePage page, std::string& out);

// One node's records as raw deflate data of its own (a complete stream),
// in base64, so that nodes are deflated side by side and read apart.
// records is room for the records before they are deflated.
std::string IndexPiece(const WebNode& node, CodePage page, std::string& records);

// The search is split so that a search fetches only the nodes it can hit.
// Every node's piece is a script file of its own beside its page, and the
// trigrams of what a search tests (names and descriptions, upper-cased as
// the search compares them, in UTF-8) are hashed into kGramBits buckets: a
// node whose bucket of some trigram of a term is empty cannot hold the
// term. The buckets of all nodes are written in kGramGroups scripts, each
// holding kGramGroupBytes of every node's bits in catalogue order, so that
// a term of a few trigrams fetches a few of them.
inline constexpr std::size_t kGramBits = 65536;
inline constexpr std::size_t kGramGroups = 16;
inline constexpr std::size_t kGramBytes = kGramBits / 8;
inline constexpr std::size_t kGramGroupBytes = kGramBytes / kGramGroups;

// The bucket of a trigram; search.js computes the same.
inline std::uint32_t GramBucket(unsigned char a, unsigned char b, unsigned char c) {
  const std::uint32_t x = static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b) << 8 |
                          static_cast<std::uint32_t>(c) << 16;
  return (x * 0x9E3779B1u) >> 16;
}

// The node's buckets from its records (IndexRecords): kGramBytes bytes, bit
// (b & 7) of byte (b >> 3) set for every bucket b its texts hold.
std::string GramBits(std::string_view records);

// A node's piece file: ZLX_PIECE("list name", "base64 piece");
std::string PieceScript(const std::string& listName, std::string_view piece);
// Twelve hex digits that change whenever the bytes do: the piece files and
// the trigram groups are named by their content, so that a rewrite leaves a
// file in place while it is the same and puts a changed one beside the old
// one, which the search index in place still names.
std::string ContentTag(std::string_view bytes);

// The piece file's name beside its page: the page's with "-tag.js" for
// ".html", the tag that of the piece file's bytes.
std::string PieceFileName(const std::string& pageName, const std::string& tag);

// The group file of group g, grams-gg-tag.js: ZLX_GRAMS(g, "base64 of raw
// deflate of kGramGroupBytes per node"), the tag that of its bytes.
std::string GramGroupName(std::size_t group, const std::string& tag);
std::string GramScript(std::size_t group, const std::vector<const std::string*>& nodeBits);

// The script the search page opens with, ZLX_INDEX = {settings..., "grams":
// [group file sizes], "gramFiles": [group file names], "nodes": [[list
// name, piece file, its size], ...]}: entries is the nodes' part, each
// entry a JSON array.
std::string IndexManifest(const std::string& settings, const std::vector<std::size_t>& groupBytes,
                          const std::vector<std::string>& groupFiles, const std::vector<std::string>& entries);

// The text as one gzip member of its own (RFC 1952, no name, no time),
// deflated as the index pieces are. Members one after the other are one
// gzip file, which gunzip and every gzip reader read whole, so a file of
// them can be written node by node and kept nodes copied as they lie.
std::string GzipMember(std::string_view text);

// Raw deflate data inflated to exactly size bytes; nothing when it is not that.
std::optional<std::string> Inflated(std::string_view deflated, std::size_t size);

// Standard base64 with padding, and back (nothing when it is not base64).
std::string Base64(std::string_view bytes);
std::optional<std::string> FromBase64(std::string_view text);

}  // namespace zlx::web
