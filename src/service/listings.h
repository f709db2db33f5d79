// The listing commands: which nodes, zones, magic filenames, sections and
// AKAs the server holds lists for.
#pragma once

#include <string>

#include "core/run.h"
#include "filelists/catalogue.h"
#include "netmail/reply.h"
#include "netmail/request.h"

namespace zlx {

// What LISTNODES shows of one list: the address for the requester's zone, the
// name as written, the list's date (yymmdd) and how many AKAs it names.
struct NodeListing {
  std::string Address;
  std::string Name;
  std::string Date;
  long AkaCount = 0;
};
NodeListing ReadNodeListing(Run& run, const std::string& listName, int16_t requesterZone);
// Counts into run.zones, from zero, the main address and every AKA of each
// list, adding an "Unknown" zone for a zone no ZONE line named.
void CountZones(Run& run, const FileListCatalogue& catalogue);

void ListNodesBlock(Run& run, ReplyWriter& reply, const InboundRequest& request,
                    const FileListCatalogue& catalogue);
void ZonesBlock(Run& run, ReplyWriter& reply, const FileListCatalogue& catalogue);
void ListMagicBlock(Run& run, ReplyWriter& reply, const InboundRequest& request, const std::string& argument);
void ListSectionsBlock(Run& run, ReplyWriter& reply, const InboundRequest& request,
                       const std::string& argument);
void ListAkaBlock(Run& run, ReplyWriter& reply, const InboundRequest& request,
                  const FileListCatalogue& catalogue, const std::string& argument);

}  // namespace zlx
