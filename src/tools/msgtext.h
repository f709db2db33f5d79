// Readable text forms of stored messages and file lists, and composing a
// request message: shared by zanderlox-msg and the whole-station tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/address.h"

namespace zlx::tools {

struct ShowOptions {
  bool Raw = false;       // also every header field as it is stored
  bool MaskDate = false;  // the date field shown as <masked>
  // Blanks at the end of a line shown as \x20, so that an editor that trims
  // lines cannot change an expected result unnoticed.
  bool MarkTrailingBlanks = false;
};

// A stored message shown for a person: names with their addresses (from the
// header, corrected by INTL, FMPT and TOPT), attributes by name, the date, the
// leading kludge lines and the text. Text lines are marked by how they end:
// "| " CR LF, ": " CR alone, "! " no line end before the end of the text.
// Bytes a terminal cannot show are written as \xNN. Returns nothing when the
// bytes are shorter than a header.
std::optional<std::string> RenderMessage(std::string_view bytes, const ShowOptions& options);

// Why these bytes are no stored message (too short for a header, a mail
// packet, a header whose date field holds no NUL); nothing when they may be one.
std::optional<std::string> NotAStoredMessage(std::string_view bytes);

// "Private KillSent Local" for 0x0181; "none" for 0.
std::string AttributeNames(uint16_t attribute);
// A comma-separated list of names (any case) or numbers (decimal or 0x hex)
// into an attribute word; an error text when a part is neither.
std::optional<std::string> ParseAttributes(std::string_view text, uint16_t& attribute);

// A full address zone:net/node or zone:net/node.point, every part a number
// from 0 to 32767. Stricter than the server's own form test, since a tool
// that writes messages should not invent zeros for a typo.
std::optional<NodeAddress> ParseFullAddress(std::string_view text);

// What a request message is made of.
struct Composed {
  std::string From = "Sysop";
  std::string To = "Zanderlox";
  std::string Subject;
  std::string Date;  // the 19 characters of the date field
  NodeAddress Orig{-1, -1, -1, 0};
  NodeAddress Dest{-1, -1, -1, 0};
  uint16_t Attribute = 0;
  bool Kludges = true;  // INTL always, FMPT and TOPT for points
  std::vector<std::string> ExtraKludges;  // further kludge lines, without the 0x01
  std::vector<std::string> Body;
};

// The bytes of a stored message: header, kludges, the body lines each ended
// by CR as mail editors write them, and the closing NUL.
std::string ComposeMessage(const Composed& message);
// Lines of a text typed on Unix or DOS: LF, CR LF or CR end a line.
std::vector<std::string> SplitLines(std::string_view text);

// The text form of a request used by the station tests:
//   From: Joe User
//   From-Address: 1:100/5
//   To: Zanderlox
//   To-Address: 1:396/1
//   Subject: files
//   Attributes: private            (optional)
//   Kludges: no                    (optional: no INTL, FMPT, TOPT)
//   Kludge: MSGID: 1:100/5 1234    (optional, repeatable: one more kludge line)
//   <empty line>
//   body lines...
// A body line may carry \xNN escapes and \\ for a backslash.
std::optional<std::string> ParseMessageText(std::string_view text, Composed& message);

// A text file shown line by line with the same line-end marks as a message text.
std::string RenderTextFile(std::string_view bytes);

// A file list shown line by line: the code number (two digits), one blank,
// the value with \xNN escapes. Lines that do not end CR LF are marked.
std::string RenderList(std::string_view bytes);
// The text form above back into list bytes: "NN value" per line gives the
// code byte NN, the value (with \xNN and \\ escapes) and CR LF; a line
// "raw TEXT" gives the escaped TEXT bytes alone.
std::optional<std::string> EncodeListText(std::string_view text, std::string& bytes);

// Bytes made readable: printable ASCII as it is, a backslash as \\, every
// other byte as \xNN.
std::string Escape(std::string_view bytes);
// The reverse of Escape; an error text for a bad escape.
std::optional<std::string> Unescape(std::string_view text, std::string& bytes);

}  // namespace zlx::tools
