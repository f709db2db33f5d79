// Answering one request: the reply with the message of the day, the search
// results and the blocks of every other command.
#pragma once

#include "core/run.h"
#include "filelists/catalogue.h"
#include "netmail/request.h"

namespace zlx {

// Writes the whole reply to the request; on return it is complete and closed.
void ServeRequest(Run& run, InboundRequest& request, const FileListCatalogue& catalogue);

}  // namespace zlx
