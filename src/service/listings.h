// The listing commands: which nodes, zones, magic filenames, sections and
// AKAs the server holds lists for.
#pragma once

#include <string>

#include "core/run.h"
#include "filelists/catalogue.h"
#include "filelists/format.h"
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
// Reads it from the list named listName (the node's address when it names
// none), dated date; zanderlox-web reads it from the list's bytes in memory.
NodeListing ReadNodeListing(ListReader& list, const std::string& listName, std::string date, int16_t requesterZone);
// Counts into zones, from zero, the main address and every AKA of each list
// in listDir, adding an "Unknown" zone for a zone no ZONE line named.
void CountZones(Disk& disk, const std::string& listDir, const FileListCatalogue& catalogue, ZoneList& zones);

void ListNodesBlock(Run& run, ReplyWriter& reply, const InboundRequest& request,
                    const FileListCatalogue& catalogue);
void ZonesBlock(Run& run, ReplyWriter& reply, const FileListCatalogue& catalogue);
void ListMagicBlock(Run& run, ReplyWriter& reply, const InboundRequest& request, const std::string& argument);
void ListSectionsBlock(Run& run, ReplyWriter& reply, const InboundRequest& request,
                       const std::string& argument);
void ListAkaBlock(Run& run, ReplyWriter& reply, const InboundRequest& request,
                  const FileListCatalogue& catalogue, const std::string& argument);

}  // namespace zlx
