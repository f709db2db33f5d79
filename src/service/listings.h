// The listing commands: which nodes, zones, magic filenames, sections and
// AKAs the server holds lists for.
#pragma once

#include <string>

#include "core/run.h"
#include "filelists/catalogue.h"
#include "netmail/reply.h"
#include "netmail/request.h"

namespace zlx {

void ListNodesBlock(Run& run, ReplyWriter& reply, const InboundRequest& request,
                    const FileListCatalogue& catalogue);
void ZonesBlock(Run& run, ReplyWriter& reply, const FileListCatalogue& catalogue);
void ListMagicBlock(Run& run, ReplyWriter& reply, const InboundRequest& request, const std::string& argument);
void ListSectionsBlock(Run& run, ReplyWriter& reply, const InboundRequest& request,
                       const std::string& argument);
void ListAkaBlock(Run& run, ReplyWriter& reply, const InboundRequest& request,
                  const FileListCatalogue& catalogue, const std::string& argument);

}  // namespace zlx
