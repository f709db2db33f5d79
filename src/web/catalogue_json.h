// catalogue.json: the station, its zones and every node's list as data for
// other tools, written node by node (docs/catalogue-json.md describes it).
#pragma once

#include <string>

#include "core/config.h"
#include "web/node.h"
#include "web/pages.h"

namespace zlx::web {

// Everything up to the first node.
std::string CatalogueJsonHead(const SiteFacts& site, const ZoneList& zones);
// One node's object, written into s (emptied first; its memory is kept);
// the writer puts kCatalogueJsonBetween between one node and the next.
void CatalogueJsonNode(const WebNode& node, CodePage page, std::string& s);
inline constexpr const char* kCatalogueJsonBetween = ",\n";
// What closes the file.
std::string CatalogueJsonTail();

// A list's yymmdd as yyyy-mm-dd (years 00 to 79 are 20xx); empty when it is no such date.
std::string IsoDate(const std::string& date);

}  // namespace zlx::web
