// The reply writer: message headers with their attribute bits, the reply's
// continuation over several messages, and the other messages' headers.
#include "netmail/reply.h"

#include <algorithm>

#include "core/bytescan.h"
#include "core/fast_disk.h"
#include "core/log.h"
#include "core/text.h"
#include "netmail/replyrecord.h"
#include "netmail/route.h"

namespace zlx {

NodeAddress OriginFor(const Run& run, const NodeAddress& dest) {
  return AddressInZone(run.config.AkaList, run.config.SystemAddress, dest.Zone);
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

// After the reply, or unwinding from another failure: whatever cannot be
// removed now, the next run removes. A name a writer found taken is another
// program's file.
ReplyWriter::~ReplyWriter() {
  if (writers_)
    for (std::size_t index : writers_->Stop()) unplaced_[index].Temp.clear();
  for (const UnplacedMessage& part : unplaced_)
    if (!part.Temp.empty()) RemoveLeftover(run_.disk, part.Temp);
  for (const std::string& dir : partsDirs_) RemovePartsDirectory(run_.disk, dir);
}

void ReplyWriter::StartReply() {
  const NodeAddress& to = request_.OrigAddress;
  const NodeAddress& from = request_.DestAddress;
  int16_t number = run_.NextMessageNumber();
  MessageHeader h = AddressedHeader(run_.Now(), to, from);
  // Every message of one reply goes to the same node: the route file is
  // read for the first one only (a long reply has thousands).
  if (!attribute_) attribute_ = BaseHeader(run_, to, from).Attribute;
  h.Attribute = *attribute_;
  h.FromName = kServerFromName;
  // The sender's name only: whatever its software left in the field after
  // the name's NUL is no part of it, and its control bytes are shown cleaned.
  h.ToName = CleanText(FieldText(request_.FromName));
  h.Subject = "Inquiry results.";
  if (request_.Private) h.Attribute |= kAttrPrivate;
  msg_ = std::make_unique<MessageWriter>(run_, number, h, Placement::WithReply,
                                         writers_ ? writers_->Room() : std::string());
  WriteKludges(*msg_, to, from, to.Point);
  LineBudget = 0;
  ++parts_;
}

void ReplyWriter::ContinueReply() {
  msg_->Line("");
  msg_->Line("CONTINUED...");
  msg_->Line("");
  msg_->WriteClosingLines(request_.DestAddress);
  HandOver();
  StartReply();
}

// The first parts of a reply are written on the run's own thread; most
// replies have no more. From there on, the parts go to writers of their
// own: a reply of thousands of parts otherwise spends most of its time
// creating and writing them, one after another, while the search waits.
constexpr int kPartsInLine = 4;

void ReplyWriter::HandOver() {
  unplaced_.push_back(msg_->Unplaced());
  const std::size_t index = unplaced_.size() - 1;
  std::string bytes = msg_->TakeHeld();
  if (!writersTried_ && parts_ > kPartsInLine) StartWriters();
  if (!writers_) {
    WriteInLine(index, bytes);
    return;
  }
  if (!partsDirs_.empty())
    unplaced_[index].Temp = UnplacedMessagePath(partsDirs_[index % partsDirs_.size()], unplaced_[index].Number);
  try {
    writers_->Write(index, unplaced_[index].Temp, std::move(bytes));
  } catch (...) {
    unplaced_[index].Temp.clear();  // never handed over
    throw;
  }
}

void ReplyWriter::StartWriters() {
  writersTried_ = true;
  const unsigned count = ReplyWritersFor(run_.processors);
  if (count == 0 || !SharedByThreads(run_.disk)) return;
  auto writers = std::make_unique<PartWriters>(run_.disk, count);
  if (!writers->Started()) return;
  writers_ = std::move(writers);
  // A directory that cannot be made (a file of its name is there) is left
  // out; with none, the parts are written beside the messages.
  for (unsigned k = 1; k <= count; ++k) {
    const std::string dir = PartsDirectory(run_.config.NetmailPath, k);
    try {
      // A link planted under the name would send the parts into another
      // directory, perhaps on another file system, where committing them
      // in one step fails part-way: it goes, and the directory is made.
      if (run_.disk.IsSymlink(dir)) run_.disk.Remove(dir);
      if (!run_.disk.IsDirectory(dir)) run_.disk.MakeDirectory(dir);
      partsDirs_.push_back(dir);
    } catch (const DosError&) {
    }
  }
}

// A temporary name that is there already belongs to someone else: the part
// keeps its number and is written under the first free name past the
// message numbers (stored messages go up to 32767), which no part of a
// reply and no message of a scan takes, and which a run cut short removes.
void ReplyWriter::WriteInLine(std::size_t index, std::string_view bytes) {
  UnplacedMessage& part = unplaced_[index];
  for (int spare = 32768; !WriteUnplacedPart(run_.disk, part.Temp, bytes); ++spare)
    part.Temp = UnplacedMessagePath(run_.config.NetmailPath, spare);
}

// Every part on disk before the reply is committed; a part whose name a
// writer found taken is written here.
void ReplyWriter::WaitForWriters() {
  if (!writers_) return;
  std::vector<RefusedPart> refused = writers_->Finish();
  writers_.reset();
  for (RefusedPart& part : refused) WriteInLine(part.Index, part.Bytes);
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

std::optional<std::size_t> ReplyWriter::CountedLinesLeft() const {
  if (cut_) return 0;
  if (run_.config.MaxReply <= 0) return std::nullopt;
  // This message takes lines up to the one that passes the limit (at least
  // one), each further message kLineBudgetLimit + 1.
  const int inThis = std::max(1, kLineBudgetLimit + 1 - LineBudget);
  const int later = std::max(0, run_.config.MaxReply - parts_);
  return static_cast<std::size_t>(inThis) + static_cast<std::size_t>(later) * (kLineBudgetLimit + 1);
}

void ReplyWriter::ApplyContinuationRule() {
  if (cut_ || LineBudget <= kLineBudgetLimit) return;
  bool cut = IsLastPartFull();
  LineBudget = 0;
  if (cut) CutReply();
  else ContinueReply();
}


// Where the bytes of a copy come from, piece by piece: text in memory, then
// a file read in 64 KB pieces. A Ctrl-Z ends the bytes wherever it stands.
class ReplyWriter::CopySource {
 public:
  CopySource(Disk& disk, std::string_view text, const std::string& path)
      : disk_(disk), text_(text), path_(path) {}

  // The next piece, never empty; false once the bytes have ended.
  bool Next(std::string_view& piece) {
    while (!ended_) {
      std::string_view got = Take();
      const std::size_t stop = got.find('\x1a');
      if (stop != std::string_view::npos) {
        got = got.substr(0, stop);
        ended_ = true;
      }
      if (!got.empty()) {
        piece = got;
        return true;
      }
    }
    return false;
  }

 private:
  // The text first, then the file's pieces; the end of both ends the bytes.
  std::string_view Take() {
    if (!textTaken_) {
      textTaken_ = true;
      return text_;
    }
    if (path_.empty()) {
      ended_ = true;
      return {};
    }
    if (!in_) {
      in_ = disk_.OpenRead(path_);
      buffer_.resize(1 << 16);
    }
    const std::size_t n = in_->Read(buffer_.data(), buffer_.size());
    ended_ = n == 0;
    return std::string_view(buffer_.data(), n);
  }

  Disk& disk_;
  std::string_view text_;
  const std::string& path_;
  bool textTaken_ = false, ended_ = false;
  std::unique_ptr<ReadHandle> in_;
  std::string buffer_;
};

void ReplyWriter::CopyIntoReply(const std::string& path, bool counted) {
  if (cut_) return;
  CopySource source(run_.disk, {}, path);
  Copy(source, counted);
}

void ReplyWriter::CopyHeldIntoReply(std::string_view text, const std::string& restPath) {
  if (cut_) return;
  CopySource source(run_.disk, text, restPath);
  Copy(source, true);
}

// Removing a result file of megabytes drops its pages from memory, which
// took the run's thread longer than reading them.
void ReplyWriter::RemoveTaken(const std::string& path) {
  if (writers_) writers_->Remove(path);
  else run_.disk.Remove(path);
}

// Copies in large pieces: a counted copy is cut after the CR at which the
// reply may be continued or cut, so the bytes land exactly as one at a time.
// The lines before it go out in one write.
void ReplyWriter::Copy(CopySource& source, bool counted) {
  std::string_view piece;
  while (!cut_ && (!piece.empty() || source.Next(piece))) {
    // The CR after which the continuation rule fires: the one that takes
    // LineBudget past the limit (the first, when it is past already).
    const int room = counted ? std::max(1, kLineBudgetLimit + 1 - LineBudget) : 0;
    int lines = 0;
    const std::size_t end = room > 0 ? PastCr(piece, room, lines) : piece.size();
    LineBudget += lines;
    if (lines < room || !counted) {
      msg_->Write(piece);
      piece = {};
      continue;
    }
    msg_->Write(piece.substr(0, end));
    piece.remove_prefix(end);
    // A continued reply carries the LF over to its next message; a cut one
    // keeps it, so that its last line ends as every other line.
    if (IsLastPartFull() && (!piece.empty() || source.Next(piece)) && piece.front() == '\n') {
      msg_->Put('\n');
      piece.remove_prefix(1);
    }
    ApplyContinuationRule();
  }
}

void ReplyWriter::Finish() {
  if (cut_) return;
  msg_->Line("");
  msg_->WriteClosingLines(request_.DestAddress);
  HandOver();
  WaitForWriters();
  CommitReply(run_, request_, unplaced_);
}

}  // namespace zlx
