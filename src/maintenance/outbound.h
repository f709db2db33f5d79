// File requests for a node's list through the mailer: flow and request files
// in the outbound directory, or a file-request netmail, and a "File Request."
// message to the sysop of the node asked.
#pragma once

#include <cstdint>

#include "core/address.h"
#include "core/run.h"

namespace zlx {

// Requests the list of node a from node b, unless a list of a at most 15 days old is on hand.
void RequestFileList(Run& run, const NodeAddress& a, const NodeAddress& b);
void WriteFileRequestMessage(Run& run, const NodeAddress& a, const NodeAddress& b, int16_t number);

}  // namespace zlx
