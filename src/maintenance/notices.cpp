// Sysop notices: one netmail message per notice, "Sysop" from the server's
// address in the node's zone, followed by a log line.
#include "maintenance/notices.h"

#include "core/dates.h"
#include "netmail/reply.h"

namespace zlx {

namespace {

// The body every notice shares around its one paragraph. Unlike the list
// response, no empty line stands before the tear line.
void WriteNotice(Run& run, const NodeAddress& dest, const char* subject, const std::string& paragraph) {
  // Made before the header because its Orig is needed again at the end: header and closing lines
  // must give the same address.
  MessageDescriptor d = SysopDescriptor(run, subject, dest);
  auto msg = WriteMessageHeader(run, d, run.NextMessageNumber());
  msg->Line("Please note the following:");
  msg->Line("");
  msg->Line(paragraph);
  msg->Line("");
  msg->Line("Your cooperation is appreciated.");
  msg->Line("");
  msg->Line("This message was automatically created by Zanderlox.");
  msg->WriteClosingLines(d.Orig);
}

}  // namespace

// Takes the registry's own text, not a parsed address, so the log shows the node as it was
// registered. The text is not checked here; PeriodicMaintenance passes on only words that
// UsableRegistryAddress accepts.
void NotifyMissingList(Run& run, const std::string& registeredNode) {
  WriteNotice(run, ParseAddress(registeredNode), "Missing File List.",
              std::string("Although your system is registered at this server, we do not have ") +
                  "a file list here for your node.  Please prepare a file list using " +
                  "ZanList and send it to the server at the address below.  Ensure that " +
                  "you place the file list in a file requestable directory so that " +
                  "the server can automatically request your file list in the future.");
  // Logged after the message, so a notice whose writing throws leaves no line claiming that the
  // sysop was told.
  run.Log("Notified " + registeredNode + " of missing file list.");
}

// Independent of the old-list notice: a node that is unregistered and whose list is also too old
// gets two separate messages in one periodic maintenance.
void NotifyUnregistered(Run& run, const NodeAddress& node) {
  WriteNotice(run, node, "Unregistered System.",
              std::string("Although your system is not registered at this server, we do have ") +
                  "a file list here for your node.  Please register your system with " +
                  "this server by issuing the 'REGISTER' command in a netmail message " +
                  "to Zanderlox at this address.  Issue the 'HELP' command for more " +
                  "information.");
  run.Log("Notified " + AddressText(node) + " of not being registered.");
}

// Expects a dateText of six characters, which the caller checks first. The caller sends this when
// ListAge is greater than kOldListDays, so a list 40 days old draws no notice and one of 41 days
// does.
void NotifyOldList(Run& run, const NodeAddress& node, const std::string& dateText) {
  // The 40 in the text is a literal and does not follow kOldListDays; change both together, or the
  // sysop reads a limit other than the one applied.
  WriteNotice(run, node, "Out of date file list.",
              std::string("Your file list is over ") + "40" + " days old.  It is dated " +
                  ListDateText(dateText) + "." +
                  "  Please ensure that you run ZanList at least once a month, and that the file " +
                  "created by it is placed in a file-requestable directory.  Updated lists can be " +
                  "sent to the server at any time.  You don't have to wait for it to be requested at " +
                  "the beginning of each month.");
  run.Log("Notified " + AddressText(node) + " of old file list.");
}

}  // namespace zlx
