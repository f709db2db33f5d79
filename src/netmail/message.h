// The stored message (*.msg) as mailers and tossers leave it in the netmail
// directory: the 190-byte header, the text with its kludge lines, and the
// tear and origin lines every message the server writes ends with.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/address.h"
#include "core/files.h"
#include "core/run.h"
#include "core/version.h"

namespace zlx {

constexpr std::size_t kHeaderSize = 190;
constexpr std::size_t kNameWidth = 36;
constexpr std::size_t kSubjectWidth = 72;
constexpr std::size_t kDateWidth = 20;

// The message number that *.msg tossers keep for their high-water mark.
constexpr int16_t kHighWaterMessageNumber = 1;

constexpr uint16_t kAttrPrivate = 0x0001;
constexpr uint16_t kAttrKillSent = 0x0080;
constexpr uint16_t kAttrLocal = 0x0100;
constexpr uint16_t kAttrHold = 0x0200;
constexpr uint16_t kAttrFileRequest = 0x0800;

struct MessageHeader {
  std::string FromName;  // raw field bytes; may hold NULs
  std::string ToName;
  std::string Subject;
  std::string Date;
  uint16_t TimesRead = 0, DestNode = 0, OrigNode = 0, Cost = 0, OrigNet = 0, DestNet = 0,
           DestZone = 0, OrigZone = 0, DestPoint = 0, OrigPoint = 0, ReplyTo = 0, Attribute = 0,
           NextReply = 0;
};

// The 190 header bytes: texts NUL-padded or cut to their width, words low byte first.
std::string EncodeHeader(const MessageHeader& header);
// Reads a header from its kHeaderSize bytes (missing ones read as 0).
MessageHeader DecodeHeader(std::string_view bytes);
// A name or subject field's text: the bytes before its first NUL.
std::string FieldText(std::string_view field);
// A text padded with NULs (or cut) to the field width.
std::string PadField(std::string_view text, std::size_t width);
// The 20-byte date field: "dd Mon yy  hh:mm:ss" and a NUL.
std::string DateField(const DosDateTime& now);

// A header dated now, from orig to dest; points travel in kludge lines.
MessageHeader AddressedHeader(const DosDateTime& now, const NodeAddress& dest, const NodeAddress& orig);

// Path of message n: the netmail directory, one "\", n, ".msg".
std::string MessagePath(const std::string& netmailPath, int number);

// Reads the text of a message line by line. CR ends a line; LF and soft
// returns (0x8D) are dropped; NUL, Ctrl-Z or the end of the file end the text.
class MessageTextReader {
 public:
  explicit MessageTextReader(InFile& in) : in_(in) {}
  // The next line (at most 253 characters, trailing blanks removed); returns
  // the end flag: true when the text has ended after this line.
  bool ReadMessageLine(std::string& line);

 private:
  int Next();
  void SkipDropped();
  InFile& in_;
  bool ended_ = false;
};

// Where a finished message goes: in place at once, or to the reply it is a
// part of, which holds it in memory until it is finished, writes it under
// its temporary name and puts all its parts in place together.
enum class Placement { Immediate, WithReply };

// The temporary name of message n while it is written: n.$$$ in dir (beside
// the messages, or in a reply's part writer's directory), which mailers and
// tossers pass over.
std::string UnplacedMessagePath(const std::string& dir, int number);
// True for a name of that form (a number and ".$$$", in any case).
bool IsUnplacedMessageName(const std::string& name);

// Puts a finished message in place as n.msg for n = number, or, when another
// program has taken that name meanwhile, for the next number above all the
// run has used; never over an existing file. Returns the number it got.
int16_t PlaceMessage(Run& run, const std::string& temp, int number);

// Writes one new message under a temporary name in the netmail directory and
// puts it in place only when it is complete, so a mailer never sees half a
// message. An unfinished message is removed. A part of a reply is written
// into memory, and its reply takes it from there (TakeHeld).
class MessageWriter {
 public:
  // room: memory that a part held for its reply may use again.
  MessageWriter(Run& run, int16_t number, const MessageHeader& header,
                Placement placement = Placement::Immediate, std::string room = std::string());
  ~MessageWriter();
  MessageWriter(const MessageWriter&) = delete;
  MessageWriter& operator=(const MessageWriter&) = delete;

  // A kludge line: 0x01, the text, CR LF.
  void Kludge(std::string_view text) {
    out_->Put('\x01');
    out_->Line(text);
  }
  // A line of the body. It may carry values from outside (a list's names, a
  // requester's words), so its control bytes are shown as CleanText does:
  // a 0x01 there would make the line a kludge to every reader. The server's
  // own kludges are written by Kludge.
  void Line(std::string_view text);
  // Bytes copied into the body as they are, CR LF included (a sysop's text
  // file, result lines cleaned when they were made). A NUL byte ends a
  // stored message's text, so one is written as "?"; otherwise it would
  // hide the rest of the message from its reader.
  void Write(std::string_view text);
  void Put(char c) { out_->Put(c == '\0' ? '?' : c); }
  // The tear line, the origin line naming origin, the closing NUL and CR LF;
  // then the file is closed and, unless it waits for its reply, put in place.
  void WriteClosingLines(const NodeAddress& origin);
  int16_t Number() const { return number_; }
  // The finished message, when it waits for its reply: its temporary name
  // (not yet made) and number, and its bytes, which are gone from here after.
  UnplacedMessage Unplaced() const { return {temp_, number_}; }
  std::string TakeHeld() { return out_->TakeHeld(); }

 private:
  Run& run_;
  int16_t number_;
  Placement placement_;
  std::string temp_;
  std::unique_ptr<OutFile> out_;
  bool done_ = false;
};

// The kludge lines every message begins with: INTL (no points), TOPT when
// topt > 0, PID.
void WriteKludges(MessageWriter& msg, const NodeAddress& dest, const NodeAddress& orig, int topt);

}  // namespace zlx
