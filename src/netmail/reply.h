// Writing the server's messages: replies to requests (continued over several
// messages when long) and the messages it sends on its own to a node's sysop.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/address.h"
#include "core/run.h"
#include "netmail/message.h"
#include "netmail/part_writers.h"
#include "netmail/request.h"

namespace zlx {

// A reply is continued in a new message once this many lines are in it.
constexpr int kLineBudgetLimit = 200;

struct MessageDescriptor {
  std::string ToName;
  std::string FromName;
  std::string Subject;
  NodeAddress Dest;
  NodeAddress Orig;
};

// The server's own origin towards a node: its address in the node's zone.
NodeAddress OriginFor(const Run& run, const NodeAddress& dest);
// "Sysop" from "Zanderlox V1.10" with the given subject, from the server's
// address in the node's zone.
MessageDescriptor SysopDescriptor(const Run& run, std::string subject, const NodeAddress& dest);

// Creates message number for the descriptor: header (attribute from KillSent
// and the route code of Dest) and the INTL and PID kludges.
std::unique_ptr<MessageWriter> WriteMessageHeader(Run& run, const MessageDescriptor& d, int16_t number);

// "1 message", "2 messages".
std::string MessagesText(int count);

// The reply to one request, open from its first message to its closing lines.
// A reply takes at most MaxReply messages: when the limit is reached it ends
// with a notice that it was cut, and whatever would follow is dropped, so a
// single request cannot flood the network.
// Its parts wait under temporary names until the last is finished; then all
// go in place together, and the request's message is removed. The parts of a
// long reply are written on threads of their own while the next are built.
class ReplyWriter {
 public:
  // Starts the reply under the next message number.
  ReplyWriter(Run& run, const InboundRequest& request);
  // The writer keeps the request for every continuation: it must outlive it.
  ReplyWriter(Run& run, InboundRequest&& request) = delete;
  // A reply given up half-way leaves none of its parts behind.
  ~ReplyWriter();
  ReplyWriter(const ReplyWriter&) = delete;
  ReplyWriter& operator=(const ReplyWriter&) = delete;

  void Line(std::string_view text) {
    if (!cut_) msg_->Line(text);
  }
  void Write(std::string_view text) {
    if (!cut_) msg_->Write(text);
  }
  void Count(int lines) { LineBudget += lines; }
  // When more than kLineBudgetLimit lines are in this message, closes it with
  // "CONTINUED..." and goes on in a new one, or, when the reply already has
  // MaxReply messages, ends it with the cut notice.
  void ApplyContinuationRule();
  // Copies a text file byte for byte up to its end or a Ctrl-Z. When counted,
  // every CR counts a line and the continuation rule is applied after it.
  void CopyIntoReply(const std::string& path, bool counted);
  // The same, counted, for text in memory followed (when restPath is not
  // empty) by the bytes of that file, as one text up to its end or a Ctrl-Z.
  void CopyHeldIntoReply(std::string_view text, const std::string& restPath);
  // Removes a file the reply has taken what it needs from (a result file),
  // on the writers of its parts while there are some, else at once. A
  // failure ends the run as every file operation's does, before the reply
  // is committed.
  void RemoveTaken(const std::string& path);
  // An empty line and the closing lines: the reply is complete, and it is
  // put in place with the removal of its request as one unit.
  void Finish();
  int16_t Number() const { return msg_->Number(); }
  // How many more counted lines the reply takes before it is cut at
  // MaxReply messages (0 once cut); none when MaxReply is 0, no bound.
  std::optional<std::size_t> CountedLinesLeft() const;
  // True once the reply has been cut: it is complete and takes nothing more.
  bool IsCut() const { return cut_; }
  int Parts() const { return parts_; }

  int LineBudget = 0;

 private:
  void StartReply();
  void ContinueReply();
  void CutReply();
  bool IsLastPartFull() const;
  void HandOver();
  void StartWriters();
  void WriteInLine(std::size_t index, std::string_view bytes);
  void WaitForWriters();
  class CopySource;
  void Copy(CopySource& source, bool counted);
  Run& run_;
  const InboundRequest& request_;
  std::optional<uint16_t> attribute_;  // of the reply's first message
  std::unique_ptr<MessageWriter> msg_;
  int parts_ = 0;
  bool cut_ = false;
  std::vector<UnplacedMessage> unplaced_;  // finished, waiting for the last
  std::unique_ptr<PartWriters> writers_;
  std::vector<std::string> partsDirs_;  // the writers' directories, when made
  bool writersTried_ = false;
};

}  // namespace zlx
