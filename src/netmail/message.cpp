// Stored messages: header layout, reading the text by lines, and writing new
// messages safely into the netmail directory.
#include "netmail/message.h"

#include "core/log.h"
#include "core/text.h"

namespace zlx {

namespace {

void PutWord(std::string& out, uint16_t w) {
  out.push_back(static_cast<char>(w & 0xFF));
  out.push_back(static_cast<char>(w >> 8));
}

// The casts to unsigned char matter where char is signed: a byte of 0x80 or more would otherwise
// extend its sign over the high byte. The caller guarantees that at + 1 is inside bytes.
uint16_t GetWord(std::string_view bytes, std::size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) |
                               (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

}  // namespace

// A text that fills the width leaves no room for a NUL; FieldText then returns the whole field.
std::string PadField(std::string_view text, std::size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, '\0');
  return out;
}

std::string FieldText(std::string_view field) {
  return std::string(field.substr(0, field.find('\0')));
}

std::string DateField(const DosDateTime& now) {
  return PadField(DateText(now) + "  " + TimeText(now), kDateWidth);
}

// The texts take 36 + 36 + 72 + 20 = 164 bytes and the 13 words 26 more, which makes kHeaderSize.
std::string EncodeHeader(const MessageHeader& h) {
  std::string out = PadField(h.FromName, kNameWidth) + PadField(h.ToName, kNameWidth) +
                    PadField(h.Subject, kSubjectWidth) + PadField(h.Date, kDateWidth);
  // The order is the layout on disk and must match the words array in DecodeHeader. Note that the
  // node pair has the destination first, the net pair the origin.
  for (uint16_t w : {h.TimesRead, h.DestNode, h.OrigNode, h.Cost, h.OrigNet, h.DestNet, h.DestZone,
                     h.OrigZone, h.DestPoint, h.OrigPoint, h.ReplyTo, h.Attribute, h.NextReply})
    PutWord(out, w);
  return out;
}

MessageHeader DecodeHeader(std::string_view bytes) {
  // A short header reads as if padded with zero bytes.
  std::string padded(bytes.substr(0, kHeaderSize));
  // Padding first lets the fixed offsets below be read without bounds checks, even from an empty
  // input.
  padded.resize(kHeaderSize, '\0');
  std::string_view b = padded;
  MessageHeader h;
  h.FromName = std::string(b.substr(0, 36));
  h.ToName = std::string(b.substr(36, 36));
  h.Subject = std::string(b.substr(72, 72));
  h.Date = std::string(b.substr(144, 20));
  uint16_t* words[] = {&h.TimesRead, &h.DestNode, &h.OrigNode, &h.Cost, &h.OrigNet,
                       &h.DestNet, &h.DestZone, &h.OrigZone, &h.DestPoint, &h.OrigPoint,
                       &h.ReplyTo, &h.Attribute, &h.NextReply};
  std::size_t at = 164;
  for (uint16_t* w : words) {
    *w = GetWord(b, at);
    at += 2;
  }
  return h;
}

// Names, subject and attribute are left for the caller to fill in. The casts would turn a negative
// part into a large number (-1 into 65535), so addresses must be checked beforehand.
MessageHeader AddressedHeader(const DosDateTime& now, const NodeAddress& dest, const NodeAddress& orig) {
  MessageHeader h;
  h.Date = DateField(now);
  h.DestNode = static_cast<uint16_t>(dest.Node);
  h.DestNet = static_cast<uint16_t>(dest.Net);
  h.DestZone = static_cast<uint16_t>(dest.Zone);
  h.OrigNode = static_cast<uint16_t>(orig.Node);
  h.OrigNet = static_cast<uint16_t>(orig.Net);
  h.OrigZone = static_cast<uint16_t>(orig.Zone);
  return h;
}

std::string MessagePath(const std::string& netmailPath, int number) {
  return JoinPath(netmailPath, IntText(number) + ".msg");
}

// The end is remembered in ended_, so bytes lying behind a NUL or Ctrl-Z are not taken for text by
// a later call.
int MessageTextReader::Next() {
  if (ended_) return -1;
  int c = in_.Get();
  if (c < 0 || c == 26 || c == 0) {
    ended_ = true;
    return -1;
  }
  return c;
}

// Looks past the line just read so that its end flag is right: after "text" CR LF NUL the LF is
// skipped and the NUL seen, and the caller is not sent back for an extra empty line.
void MessageTextReader::SkipDropped() {
  while (!ended_) {
    int c = in_.Peek();
    if (c != '\n' && c != 0x8D) break;
    in_.Get();
  }
  int c = in_.Peek();
  if (c < 0 || c == 26 || c == 0) ended_ = true;
}

// The last line comes back together with true, so a caller must use line before it acts on the
// flag. An empty text gives one empty line and true.
bool MessageTextReader::ReadMessageLine(std::string& line) {
  line.clear();
  int last = -1;
  while (line.size() < 254 && last != '\r') {
    int c = Next();
    if (c < 0) break;
    if (c == '\n' || c == 0x8D) continue;
    line.push_back(static_cast<char>(c));
    last = c;
  }
  if (last == '\r') {
    line.pop_back();
  } else if (line.size() == 254) {
    // 254 characters without a CR: the last one is dropped and the rest read away up to the CR. Of
    // a 300-character line the first 253 remain, and the next call starts on the following line.
    line.pop_back();
    for (int c = Next(); c >= 0 && c != '\r'; c = Next()) {
    }
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  SkipDropped();
  return ended_;
}

std::string UnplacedMessagePath(const std::string& dir, int number) {
  return JoinPath(dir, IntText(number) + ".$$$");
}

bool IsUnplacedMessageName(const std::string& name) {
  const std::size_t dot = name.find('.');
  // The first dot must begin the extension and have digits before it, so a name such as
  // "zandrw1.$$$", a directory of part writers, does not match.
  if (dot == 0 || dot == std::string::npos || name.substr(dot) != ".$$$") return false;
  for (std::size_t i = 0; i < dot; ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

int16_t PlaceMessage(Run& run, const std::string& temp, int number) {
  for (int n = number;;) {
    // Tested before the casts to int16_t, whose largest value is 32767.
    if (n > 32767) throw NetmailFull();
    if (n > run.counter) run.counter = static_cast<int16_t>(n);
    if (run.disk.RenameNew(temp, MessagePath(run.config.NetmailPath, n))) return static_cast<int16_t>(n);
    run.Log("Message number " + IntText(n) + " was taken meanwhile; the next free one is used.");
    // Goes on from the counter, not from n: if 12 is taken and the run has already used 40, the
    // next try is 41.
    n = run.counter + 1;
  }
}

MessageWriter::MessageWriter(Run& run, int16_t number, const MessageHeader& header, Placement placement,
                             std::string room)
    : run_(run), number_(number), placement_(placement) {
  if (placement == Placement::WithReply) {
    // Just the name is formed here; no file is made, and the bytes collect in room until the reply
    // takes them.
    temp_ = UnplacedMessagePath(run.config.NetmailPath, number_);
    out_ = std::make_unique<OutFile>(std::move(room));
    out_->Write(EncodeHeader(header));
    return;
  }
  // A temporary name that is there already belongs to someone else: the
  // message takes the next number instead of writing over it.
  for (;;) {
    temp_ = UnplacedMessagePath(run.config.NetmailPath, number_);
    if (auto handle = run.disk.OpenNew(temp_)) {
      out_ = std::make_unique<OutFile>(std::move(handle));
      break;
    }
    // The message may thus end up with another number than the one passed in; Number() tells
    // which.
    number_ = run.NextMessageNumber();
  }
  out_->Write(EncodeHeader(header));
}

MessageWriter::~MessageWriter() {
  // done_ is still false when PlaceMessage has thrown, so a complete message that found no number
  // is removed as well. A part held for its reply has no file to remove.
  if (done_ || placement_ == Placement::WithReply) return;
  try {
    out_->Close();
  } catch (const DosError&) {
  }
  RemoveLeftover(run_.disk, temp_);
}

// Text without a NUL goes out in one piece; otherwise each character passes through Put, which
// writes "?" for the NUL.
void MessageWriter::Write(std::string_view text) {
  if (text.find('\0') == std::string_view::npos) {
    out_->Write(text);
    return;
  }
  for (char c : text) Put(c);
}

void MessageWriter::Line(std::string_view text) {
  if (HasControlByte(text)) out_->Write(CleanText(text));
  else out_->Write(text);
  out_->Write("\r\n");
}

void MessageWriter::WriteClosingLines(const NodeAddress& origin) {
  out_->Line(std::string("--- Zanderlox V") + kVersion + "  ");
  out_->Write(" * Origin: " + run_.config.OriginLine + " (" + AddressText(origin) + ")");
  out_->Put('\0');
  out_->Write("\r\n");
  if (placement_ == Placement::Immediate) {
    out_->Close();
    // Its bytes on the medium before its name says it is there; within a
    // unit of work, its name waits for the unit's commit record.
    run_.disk.Flush(temp_);
    if (run_.held) {
      run_.held->Messages.push_back({temp_, number_});
    } else {
      number_ = PlaceMessage(run_, temp_, number_);
      run_.disk.Flush(run_.config.NetmailPath);
    }
  }
  done_ = true;
}

// To be called before the first text line. topt carries the destination's point, which
// AddressedHeader leaves at 0 in the header.
void WriteKludges(MessageWriter& msg, const NodeAddress& dest, const NodeAddress& orig, int topt) {
  msg.Kludge("INTL " + NodeText(dest) + " " + NodeText(orig));
  if (topt > 0) msg.Kludge("TOPT " + IntText(topt));
  msg.Kludge(std::string("PID: ") + kProductId);
}

}  // namespace zlx
