// Sending the list to the server through the mailer's outbound directory: a
// line naming the list in the flow file of the server's node.
#pragma once

#include <string>

#include "core/address.h"
#include "core/clock.h"
#include "core/files.h"

namespace zlx {

struct Attachment {
  std::string FlowFile;
  bool AlreadyThere = false;  // the flow file named the list before
  bool Busy = false;          // another program kept the node's busy flag: not attached
};

// Attaches the file at hostPath (the full path the mailer will open) to the
// server's flow file, in the outbound directory of the server's zone, as the
// server names its own outbound files: net and node in lower-case hex, and
// another zone's directory beside the main one. The file is sent as it is and
// neither deleted nor truncated after sending: it stays file-requestable.
// The flow file is changed only under the node's busy flag, as the mailer
// and the server change it; a flag that stays held leaves it untouched.
Attachment AttachToFlow(Disk& disk, const Clock& clock, const std::string& outbound, const NodeAddress& own,
                        const NodeAddress& server, const std::string& hostPath);

}  // namespace zlx
