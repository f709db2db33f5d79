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
// The longest line of a record that is read whole (a step with three paths).
inline constexpr std::size_t kLongestRecordLine = 3 * 1024 + 16;

// What a record says; Whole is false for a record that lacks its last line.
struct ReplyRecord {
  std::string Request;  // empty for a reply to no stored message
  std::string RequestStamp;  // its modification time, so that no later message of that name goes
  UnplacedMessage Backup;    // its backup copy; Temp empty when none
  // The reply's parts and every other message of its unit, by number.
  std::vector<UnplacedMessage> Parts;
  // The unit's other changes (a registry line, a list filed), in order.
  std::vector<HeldStep> Steps;
  std::string What;  // what the unit was, for the console of the run that completes it
  bool Whole = false;
};

// A unit of work: from here until it goes, what the run changes (messages,
// files replaced, a list filed) is held (run.held) and counts only with the
// unit's commit record, all of it or none: a reply with what its commands
// did (a REGISTER's registry line and file request), a list taken in with
// its response, the maintenance with its file requests and notices. Going
// without a commit, it removes what it held; the next run would have
// removed it too.
class HeldUnit {
 public:
  explicit HeldUnit(Run& run);
  ~HeldUnit();
  HeldUnit(const HeldUnit&) = delete;
  HeldUnit& operator=(const HeldUnit&) = delete;
  // Writes the unit's record and carries it out; nothing when nothing is
  // held. what: how the console of a run that completes it names it.
  void Commit(const std::string& what);

 private:
  Run& run_;
  HeldChanges changes_;
  HeldChanges* outer_;
};

// Puts the request's backup copy and every part of its finished reply in
// place, in order, with everything else its unit holds (run.held), and
// removes the request (when it came from a stored message). The record written first, in one rename, is the moment the reply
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
