// The reply writer: message headers with their attribute bits, the reply's
// continuation over several messages, and the other messages' headers.
#include "netmail/reply.h"

#include "core/log.h"
#include "netmail/replyrecord.h"
#include "netmail/route.h"

namespace zlx {

std::string ServerAddressForZone(const std::vector<NodeAddress>& akas, const NodeAddress& main,
                                 int16_t zone) {
  if (main.Zone == zone) return AddressText(main);
  for (const NodeAddress& a : akas)
    if (a.Zone == zone) return AddressText(a);
  return AddressText(main);
}

NodeAddress OriginFor(const Run& run, const NodeAddress& dest) {
  return ParseAddress(ServerAddressForZone(run.config.AkaList, run.config.SystemAddress, dest.Zone));
}

MessageDescriptor SysopDescriptor(const Run& run, std::string subject, const NodeAddress& dest) {
  return MessageDescriptor{"Sysop", kServerFromName, std::move(subject), dest, OriginFor(run, dest)};
}

std::string MessagesText(int count) {
  return std::to_string(count) + (count == 1 ? " message" : " messages");
}

namespace {

MessageHeader BaseHeader(Run& run, const NodeAddress& dest, const NodeAddress& orig) {
  MessageHeader h = AddressedHeader(run.Now(), dest, orig);
  h.Attribute = (run.config.KillSent ? kAttrKillSent : 0) | RouteAttribute(RouteLookup(run, dest));
  return h;
}

}  // namespace

std::unique_ptr<MessageWriter> WriteMessageHeader(Run& run, const MessageDescriptor& d, int16_t number) {
  MessageHeader h = BaseHeader(run, d.Dest, d.Orig);
  h.FromName = d.FromName;
  h.ToName = d.ToName;
  h.Subject = d.Subject;
  auto msg = std::make_unique<MessageWriter>(run, number, h);
  WriteKludges(*msg, d.Dest, d.Orig, 0);
  return msg;
}

ReplyWriter::ReplyWriter(Run& run, const InboundRequest& request) : run_(run), request_(request) {
  StartReply();
}

ReplyWriter::~ReplyWriter() {
  for (const UnplacedMessage& part : unplaced_) {
    try {
      run_.disk.Remove(part.Temp);
    } catch (const DosError&) {
      // Unwinding from another failure; the next run removes what is left.
    }
  }
}

void ReplyWriter::StartReply() {
  const NodeAddress& to = request_.OrigAddress;
  const NodeAddress& from = request_.DestAddress;
  int16_t number = run_.NextMessageNumber();
  MessageHeader h = BaseHeader(run_, to, from);
  h.FromName = kServerFromName;
  // The sender's name only: whatever its software left in the field after
  // the name's NUL is no part of it.
  h.ToName = FieldText(request_.FromName);
  h.Subject = "Inquiry results.";
  if (request_.Private) h.Attribute |= kAttrPrivate;
  msg_ = std::make_unique<MessageWriter>(run_, number, h, Placement::WithReply);
  WriteKludges(*msg_, to, from, to.Point);
  LineBudget = 0;
  ++parts_;
}

void ReplyWriter::ContinueReply() {
  msg_->Line("");
  msg_->Line("CONTINUED...");
  msg_->Line("");
  msg_->WriteClosingLines(request_.DestAddress);
  unplaced_.push_back(msg_->Unplaced());
  StartReply();
}

// The cut notice stands where the next message would have begun; the reply
// then ends as a whole reply does.
void ReplyWriter::CutReply() {
  msg_->Line("");
  msg_->Line(">>> This reply was cut at " + MessagesText(parts_) + ".");
  msg_->Line("Ask more narrowly: a longer search word, or fewer commands in one request.");
  Finish();
  cut_ = true;
}

bool ReplyWriter::IsLastPartFull() const {
  return !cut_ && LineBudget > kLineBudgetLimit && run_.config.MaxReply > 0 && parts_ >= run_.config.MaxReply;
}

void ReplyWriter::ApplyContinuationRule() {
  if (cut_ || LineBudget <= kLineBudgetLimit) return;
  bool cut = IsLastPartFull();
  LineBudget = 0;
  if (cut) CutReply();
  else ContinueReply();
}

void ReplyWriter::CopyIntoReply(const std::string& path, bool counted) {
  if (cut_) return;
  InFile in(run_.disk, path);
  for (int c = in.Get(); c >= 0 && c != 26 && !cut_; c = in.Get()) {
    msg_->Put(static_cast<char>(c));
    if (counted && c == '\r') {
      ++LineBudget;
      // A continued reply carries the LF over to its next message; a cut one
      // keeps it, so that its last line ends as every other line.
      if (IsLastPartFull() && in.Peek() == '\n') msg_->Put(static_cast<char>(in.Get()));
      ApplyContinuationRule();
    }
  }
}

void ReplyWriter::Finish() {
  if (cut_) return;
  msg_->Line("");
  msg_->WriteClosingLines(request_.DestAddress);
  unplaced_.push_back(msg_->Unplaced());
  CommitReply(run_, request_, unplaced_);
}

}  // namespace zlx
