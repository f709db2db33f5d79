// The roll-forward record of a reply: which request it answers and which
// finished parts wait to be put in place, so that a reply, all its parts,
// appears whole or not at all and its request goes exactly when it is there.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/run.h"
#include "netmail/message.h"
#include "netmail/request.h"

namespace zlx {

inline constexpr const char* kReplyRecordName = "zandrlox.rpl";
inline constexpr const char* kReplyRecordTemp = "zandrrpl.$$$";

// What a record says; Whole is false for a record that lacks its last line.
struct ReplyRecord {
  std::string Request;  // empty for a reply to no stored message
  std::string RequestStamp;  // its modification time, so that no later message of that name goes
  UnplacedMessage Backup;    // its backup copy; Temp empty when none
  std::vector<UnplacedMessage> Parts;
  bool Whole = false;
};

// Puts the request's backup copy and every part of its finished reply in
// place, in order, and removes the request (when it came from a stored
// message). The record written first, in one rename, is the moment the reply
// counts as written: parts is emptied then, as from there on the parts
// belong to the record, and when the run is cut short after it, the next
// run does the rest.
void CommitReply(Run& run, const InboundRequest& request, std::vector<UnplacedMessage>& parts);

// At the start of a run, before the netmail directory is scanned: completes
// the reply of a record that a cut-short run left, then removes every
// message and backup copy that such a run left unfinished.
void CompleteInterruptedReply(Run& run);

// The record in the station directory; nullopt when there is none.
std::optional<ReplyRecord> ReadReplyRecord(Disk& disk);

}  // namespace zlx
