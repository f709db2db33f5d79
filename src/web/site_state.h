// What a written site remembers of itself, so that the next writing can
// keep the pages of the lists that have not changed: the settings the
// pages were made under and, per node, its list's size and date and where
// its JSON lies in catalogue.json, its index piece's size and tag and the
// trigram buckets of its texts, and what the index page shows of it; and
// the tags of the trigram groups.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/dates.h"
#include "service/listings.h"

namespace zlx::web {

struct NodeRecord {
  std::uint64_t ListBytes = 0;
  DosDateTime ListStamp;
  std::size_t JsonAt = 0, JsonBytes = 0;    // the node's object in catalogue.json
  std::size_t IndexBytes = 0;  // its piece file, beside its page
  std::size_t GramsAt = 0;     // its place in the trigram groups, which hold its buckets
  std::string Grams;           // those buckets, once taken from the groups (not in the mark)
  long Files = 0;
  NodeListing Listing;  // as the index page shows it: taken from the list, which is as it was
  std::string PieceTag;  // the tag in its piece file's name (ContentTag)
};

struct SiteState {
  std::string Settings;    // everything besides the list that goes into a node's files
  long long WrittenAt = 0;  // when the writing began, in seconds (SecondsOf)
  // The sizes catalogue.json and search-index.js were written with: the
  // pieces are taken from them only while they are so.
  std::uint64_t JsonFileBytes = 0, IndexFileBytes = 0;
  std::size_t GramNodes = 0;  // the nodes the trigram groups hold
  std::vector<std::string> GramTags;  // the tags in the groups' file names, in group order
  std::map<std::string, NodeRecord> Nodes;  // by list name
};

// The text of the site's mark file: a line for whoever looks, then the state.
std::string SiteStateText(const SiteState& state);
// The state in a mark file's text; nothing when the text holds none (a site
// of an earlier version) or is damaged.
std::optional<SiteState> ReadSiteState(const std::string& text);

}  // namespace zlx::web
