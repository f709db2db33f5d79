// The HTML pages of the site: the index of member nodes and zones, one page
// per node, and the search page. Plain HTML over one style sheet; only the
// search page needs JavaScript.
#pragma once

#include <string>
#include <vector>

#include "core/config.h"
#include "web/codepage.h"
#include "web/node.h"

namespace zlx::web {

// What every page says about the station and this writing of the site.
struct SiteFacts {
  std::string Title;          // the station's origin line, or its address
  std::string StationAddress;
  int16_t StationZone = 0;
  CodePage Page = CodePage::Cp437;
  std::string Written;        // yyyy-mm-dd hh:mm, local time
};

// One line of the node index, kept once the node's own page is written.
struct NodeSummary {
  std::string ListName;
  std::string PageName;
  std::string PageHref;
  NodeListing Listing;
  long Files = 0;
};

std::string IndexPage(const SiteFacts& site, const std::vector<NodeSummary>& nodes, const ZoneList& zones);
// The node's page, written into page (emptied first; its memory is kept, so
// one string can serve node after node).
void NodePage(const SiteFacts& site, const WebNode& node, std::string& page);
std::string SearchPage(const SiteFacts& site, const ZoneList& zones);

}  // namespace zlx::web
