// Readable text forms of stored messages and file lists, and composing a
// request message the way a mail editor leaves it in the netmail directory.
#include "tools/msgtext.h"

#include <algorithm>
#include <cstdio>

#include "core/text.h"
#include "netmail/message.h"

namespace zlx::tools {

namespace {

// The FTS-0001 attribute bits in bit order.
const char* const kAttributeNames[16] = {
    "Private", "Crash", "Received", "Sent", "FileAttached", "InTransit", "Orphan", "KillSent",
    "Local", "Hold", "Bit10", "FileRequest", "ReturnReceiptRequest", "IsReturnReceipt",
    "AuditRequest", "FileUpdateRequest"};

// The result is four characters long, such as \x0D for a CR.
std::string Hex2(unsigned char c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\x%02X", c);
  return buf;
}

// Escape, with the blanks at the end of a line written as \x20 when marked.
std::string EscapeLine(std::string_view bytes, bool markBlanks = true) {
  // Escape leaves blanks as they are, so those at the end would be invisible. Two after "ab" come
  // out as ab\x20\x20; blanks inside the line stay plain.
  std::size_t keep = bytes.size();
  while (markBlanks && keep > 0 && bytes[keep - 1] == ' ') --keep;
  std::string out = Escape(bytes.substr(0, keep));
  for (std::size_t i = keep; i < bytes.size(); ++i) out += "\\x20";
  return out;
}

std::string Quoted(std::string_view bytes) { return "\"" + Escape(bytes) + "\""; }

// A header text field: the text before its first NUL, and what follows.
std::string FieldView(std::string_view field) {
  // A field of eight bytes holding Joe and five NULs shows as "Joe" + 5 NUL. The rest begins with
  // the first NUL itself, so the count includes it, and stray bytes after it are shown with that
  // NUL as \x00.
  std::size_t nul = field.find('\0');
  if (nul == std::string_view::npos) return Quoted(field) + " (no NUL)";
  std::string_view rest = field.substr(nul);
  std::string out = Quoted(field.substr(0, nul));
  if (rest.find_first_not_of('\0') == std::string_view::npos)
    return out + " + " + std::to_string(rest.size()) + " NUL";
  return out + " then " + Quoted(rest);
}

// Changes ASCII letters only, whatever the locale.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

// Strips blanks only; a tab stays. A text of nothing but blanks becomes empty.
std::string Trim(std::string_view text) {
  std::size_t a = text.find_first_not_of(' ');
  if (a == std::string_view::npos) return "";
  std::size_t b = text.find_last_not_of(' ');
  return std::string(text.substr(a, b - a + 1));
}

// Accepts plain digits only, with no sign or blanks. At most six characters are read, leading
// zeros included, so the value stays below a million and cannot overflow before it is compared
// with limit.
std::optional<long> Number(std::string_view text, long limit) {
  if (text.empty() || text.size() > 6) return std::nullopt;
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > limit) return std::nullopt;
  return value;
}

// The line end is kept beside the bytes so that the rendering can show which of the three forms
// the message really had.
struct TextLine {
  std::string Bytes;
  enum End { kCrLf, kCr, kNone } Ending;
};

// The text of a message up to its NUL, split at CR (an LF right after a CR
// belongs to the line end).
std::vector<TextLine> SplitText(std::string_view text) {
  // "a\r\nb\rc" gives a with kCrLf, b with kCr and c with kNone. A text that ends in a CR gets no
  // extra empty line, and an LF without a CR before it stays in the line's bytes.
  std::vector<TextLine> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t cr = text.find('\r', start);
    if (cr == std::string_view::npos) {
      lines.push_back({std::string(text.substr(start)), TextLine::kNone});
      break;
    }
    bool lf = cr + 1 < text.size() && text[cr + 1] == '\n';
    lines.push_back({std::string(text.substr(start, cr - start)), lf ? TextLine::kCrLf : TextLine::kCr});
    start = cr + (lf ? 2 : 1);
  }
  return lines;
}

// One output line per text line, marked by its line end.
std::string RenderLines(const std::vector<TextLine>& lines, std::size_t from, bool markBlanks = true) {
  // The marks are | for CR LF, : for a CR alone and ! for no line end. An empty line shows its
  // mark alone, without a blank after it.
  std::string out;
  for (std::size_t i = from; i < lines.size(); ++i) {
    const char* mark = lines[i].Ending == TextLine::kCrLf ? "|" : lines[i].Ending == TextLine::kCr ? ":" : "!";
    std::string shown = EscapeLine(lines[i].Bytes, markBlanks);
    out += std::string(mark) + (shown.empty() ? "" : " " + shown) + "\n";
  }
  return out;
}

std::string Word(const std::string& line, int n) { return ExtractWord(line, n); }

// A point of 0 is left off: 1:2/3, not 1:2/3.0.
std::string AddressWithPoint(const NodeAddress& a) {
  return IntText(a.Zone) + ":" + IntText(a.Net) + "/" + IntText(a.Node) +
         (a.Point != 0 ? "." + IntText(a.Point) : "");
}

}  // namespace

// Doubling the backslash lets Unescape restore the exact bytes. CR and LF become \x0D and \x0A, so
// the result always stays on one line.
std::string Escape(std::string_view bytes) {
  std::string out;
  for (char ch : bytes) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == '\\') out += "\\\\";
    else if (c >= 32 && c < 127) out.push_back(ch);
    else out += Hex2(c);
  }
  return out;
}

// Returns the error text, or nullopt on success. After an error, bytes holds what was decoded
// before the bad escape.
std::optional<std::string> Unescape(std::string_view text, std::string& bytes) {
  bytes.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      bytes.push_back(text[i]);
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '\\') {
      bytes.push_back('\\');
      ++i;
      continue;
    }
    auto hex = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    // \x41 gives 4 * 16 + 1 = 65, the letter A. Exactly two hex digits are taken, in either case,
    // but the x must be lower case. Adding 3 here and 1 in the loop passes all four characters.
    if (i + 3 < text.size() && text[i + 1] == 'x' && hex(text[i + 2]) >= 0 && hex(text[i + 3]) >= 0) {
      bytes.push_back(static_cast<char>(hex(text[i + 2]) * 16 + hex(text[i + 3])));
      i += 3;
      continue;
    }
    return "bad escape in \"" + std::string(text) + "\" (use \\xNN or \\\\)";
  }
  return std::nullopt;
}

// Returns the reason for refusing the bytes, or nullopt when they may be a stored message.
std::optional<std::string> NotAStoredMessage(std::string_view bytes) {
  // Reads a little-endian word without a bounds check; each use below has to test the size first.
  auto word = [&](std::size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(bytes[at])) |
           static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 8;
  };
  // A type 2 packet: a 58-byte header with the packet version 2 at offset
  // 18, then packed messages, each opening with the word 2, and the closing
  // word 0. In a stored message both places lie in the From and To fields,
  // where a tosser may leave stray bytes after a name's NUL, so one word
  // alone is not taken as proof.
  constexpr std::size_t kPacketHeader = 58, kPacketVersionAt = 18;
  // The word after the packet header is read only when there are more than 60 bytes. With fewer,
  // no packed message can follow, so the version word alone decides.
  const bool packedOrEnd = bytes.size() <= kPacketHeader + 2 || word(kPacketHeader) == 2;
  if (bytes.size() >= kPacketHeader && word(kPacketVersionAt) == 2 && packedOrEnd)
    return "a mail packet (type 2 header), not a stored message; the tosser unpacks it into *.msg";
  // Comes after the packet test because a packet can be shorter than 190 bytes too, and would then
  // be reported merely as too short.
  if (bytes.size() < kHeaderSize)
    return std::to_string(bytes.size()) + " bytes, shorter than a message header (190 bytes)";
  // Every writer ends the 20-byte date field with a NUL; text or other data
  // under a .msg name almost never has one at those offsets.
  constexpr std::size_t kDateAt = 144, kDateWidth = 20;
  // The size test above guarantees that the whole date field is present, so substr cannot throw.
  if (bytes.substr(kDateAt, kDateWidth).find('\0') == std::string_view::npos)
    return "no NUL in the 20-byte date field at offset 144: not a stored message";
  return std::nullopt;
}

// Lists the set bits from the lowest up: 0x0101 gives "Private Local".
std::string AttributeNames(uint16_t attribute) {
  std::string out;
  for (int bit = 0; bit < 16; ++bit) {
    if (!(attribute & (1u << bit))) continue;
    if (!out.empty()) out += " ";
    out += kAttributeNames[bit];
  }
  return out.empty() ? "none" : out;
}

// Parts are separated by commas, and each is a name or a number. They are combined by OR:
// "Private, 0x100" gives 0x0101. The attribute is cleared first, and after an error it holds the
// parts read so far.
std::optional<std::string> ParseAttributes(std::string_view text, uint16_t& attribute) {
  attribute = 0;
  std::size_t start = 0;
  // When no comma is left, start becomes size + 1 and ends the loop. Empty parts are skipped, so a
  // trailing comma is harmless and an empty text gives 0.
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    std::string part = Trim(text.substr(start, comma - start));
    start = comma + 1;
    if (part.empty()) {
      if (comma == text.size()) break;
      continue;
    }
    bool found = false;
    for (int bit = 0; bit < 16 && !found; ++bit) {
      if (Lower(part) == Lower(kAttributeNames[bit])) {
        attribute |= static_cast<uint16_t>(1u << bit);
        found = true;
      }
    }
    if (!found) {
      char* end = nullptr;
      // Base 0 takes 0x as hexadecimal and a leading 0 as octal, so 010 means 8. The test of the
      // first character refuses the signs strtoul would accept, and the test of *end refuses
      // anything left after the number.
      unsigned long v = std::strtoul(part.c_str(), &end, 0);
      if (part[0] < '0' || part[0] > '9' || *end != '\0' || v > 0xFFFF)
        return "unknown attribute \"" + part + "\"";
      attribute |= static_cast<uint16_t>(v);
    }
  }
  return std::nullopt;
}

// Reads zone:net/node with an optional point, which is 0 when absent. Number refuses empty parts,
// so "1:2/3." fails, and its limit of 32767 keeps the casts to int16_t exact.
std::optional<NodeAddress> ParseFullAddress(std::string_view text) {
  std::size_t colon = text.find(':');
  std::size_t slash = text.find('/');
  if (colon == std::string_view::npos || slash == std::string_view::npos || slash < colon)
    return std::nullopt;
  // Searched from the slash on; a dot before it stays in the zone or net and fails there as a
  // non-digit.
  std::size_t dot = text.find('.', slash);
  std::string_view pointText = dot == std::string_view::npos ? "0" : text.substr(dot + 1);
  std::size_t nodeEnd = dot == std::string_view::npos ? text.size() : dot;
  auto zone = Number(text.substr(0, colon), 32767);
  auto net = Number(text.substr(colon + 1, slash - colon - 1), 32767);
  auto node = Number(text.substr(slash + 1, nodeEnd - slash - 1), 32767);
  auto point = Number(pointText, 32767);
  if (!zone || !net || !node || !point) return std::nullopt;
  return NodeAddress{static_cast<int16_t>(*zone), static_cast<int16_t>(*net),
                     static_cast<int16_t>(*node), static_cast<int16_t>(*point)};
}

// Gives nullopt for bytes too short to hold a header. Otherwise it renders the addresses, the
// kludges, the text and the way the file ends.
std::optional<std::string> RenderMessage(std::string_view bytes, const ShowOptions& options) {
  if (bytes.size() < kHeaderSize) return std::nullopt;
  MessageHeader h = DecodeHeader(bytes);
  std::string_view body = bytes.substr(kHeaderSize);
  // When there is no NUL, nul is npos and the text runs to the end of the file; the End line below
  // tells the cases apart.
  std::size_t nul = body.find('\0');
  std::string_view text = body.substr(0, nul);
  std::vector<TextLine> lines = SplitText(text);

  // The addresses start from the header with point 0. The header's own point words appear only in
  // the Words line of the raw view.
  NodeAddress orig{static_cast<int16_t>(h.OrigZone), static_cast<int16_t>(h.OrigNet),
                   static_cast<int16_t>(h.OrigNode), 0};
  NodeAddress dest{static_cast<int16_t>(h.DestZone), static_cast<int16_t>(h.DestNet),
                   static_cast<int16_t>(h.DestNode), 0};
  std::size_t kludges = 0;
  // Only the unbroken run of \x01 lines at the top counts as kludges. A later one is shown as text
  // and does not change the addresses.
  while (kludges < lines.size() && !lines[kludges].Bytes.empty() && lines[kludges].Bytes[0] == '\x01') {
    std::string k = lines[kludges].Bytes.substr(1);
    std::string key = Word(k, 1);
    if (key == "INTL") {
      // INTL names the destination first, then the origin. Unless both parse, the header's
      // addresses stand. The points are carried over, so FMPT and TOPT may come before INTL or
      // after it.
      auto d = ParseFullAddress(Word(k, 2));
      auto o = ParseFullAddress(Word(k, 3));
      if (d && o) {
        dest = NodeAddress{d->Zone, d->Net, d->Node, dest.Point};
        orig = NodeAddress{o->Zone, o->Net, o->Node, orig.Point};
      }
    } else if (UpperCase(key) == "FMPT") {
      orig.Point = TextToInt(Word(k, 2));
    } else if (key == "TOPT") {
      dest.Point = TextToInt(Word(k, 2));
    }
    ++kludges;
  }

  std::string out;
  auto put = [&](const std::string& label, const std::string& value) {
    std::string l = label + ":";
    // Values line up in column 12, with at least one blank after the colon: "To:" gets nine blanks
    // and "From-field:" gets one.
    l.resize(std::max<std::size_t>(l.size() + 1, 12), ' ');
    out += l + value + "\n";
  };
  put("From", Escape(FieldText(h.FromName)) + ", " + AddressWithPoint(orig));
  put("To", Escape(FieldText(h.ToName)) + ", " + AddressWithPoint(dest));
  put("Subject", Escape(FieldText(h.Subject)));
  // The mask replaces the date here and in the raw field below, so that neither view shows it.
  put("Date", options.MaskDate ? "<masked>" : Escape(FieldText(h.Date)));
  char attr[16];
  std::snprintf(attr, sizeof attr, "0x%04X ", h.Attribute);
  put("Attr", attr + AttributeNames(h.Attribute));
  // The raw view adds each text field with the bytes behind its NUL, and the header's number words
  // in decimal.
  if (options.Raw) {
    put("From-field", FieldView(h.FromName));
    put("To-field", FieldView(h.ToName));
    put("Subj-field", FieldView(h.Subject));
    put("Date-field", options.MaskDate ? "<masked>" : FieldView(h.Date));
    std::string words;
    const std::pair<const char*, uint16_t> fields[] = {
        {"times-read", h.TimesRead}, {"dest-node", h.DestNode},   {"orig-node", h.OrigNode},
        {"cost", h.Cost},            {"orig-net", h.OrigNet},     {"dest-net", h.DestNet},
        {"dest-zone", h.DestZone},   {"orig-zone", h.OrigZone},   {"dest-point", h.DestPoint},
        {"orig-point", h.OrigPoint}, {"reply-to", h.ReplyTo},     {"attribute", h.Attribute},
        {"next-reply", h.NextReply}};
    for (const auto& [name, value] : fields)
      words += std::string(words.empty() ? "" : " ") + name + " " + std::to_string(value);
    put("Words", words);
  }
  // The \x01 is left off, and a CR LF goes unmarked here, unlike in the text. RenderLines then
  // starts at index kludges, so each line is shown once.
  for (std::size_t i = 0; i < kludges; ++i) {
    std::string end = lines[i].Ending == TextLine::kCrLf ? ""
                      : lines[i].Ending == TextLine::kCr ? " [CR]"
                                                          : " [no line end]";
    put("Kludge", EscapeLine(lines[i].Bytes.substr(1), options.MarkTrailingBlanks) + end);
  }
  out += "Text:\n";
  out += RenderLines(lines, kludges, options.MarkTrailingBlanks);
  // The npos case must come first: npos + 1 wraps to 0 and would match the size of an empty body,
  // which would then be reported as ending in a NUL.
  if (nul == std::string_view::npos) put("End", "end of file without NUL");
  else if (nul + 1 == body.size()) put("End", "NUL");
  else put("End", "NUL, then " + Quoted(body.substr(nul + 1)));
  return out;
}

// Breaks at CR, LF or CR LF and drops the line ends, where SplitText breaks at CR only and keeps
// their kind. "a\r\nb\n\nc" gives a, b, an empty line and c.
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
  return lines;
}

// Writes the header, the kludges, the body lines each ended by a CR, and a closing NUL. Points are
// not put into the header; they go out as FMPT and TOPT, and only when m.Kludges is set.
std::string ComposeMessage(const Composed& m) {
  MessageHeader h;
  h.FromName = m.From;
  h.ToName = m.To;
  h.Subject = m.Subject;
  h.Date = m.Date;
  h.OrigZone = static_cast<uint16_t>(m.Orig.Zone);
  h.OrigNet = static_cast<uint16_t>(m.Orig.Net);
  h.OrigNode = static_cast<uint16_t>(m.Orig.Node);
  h.DestZone = static_cast<uint16_t>(m.Dest.Zone);
  h.DestNet = static_cast<uint16_t>(m.Dest.Net);
  h.DestNode = static_cast<uint16_t>(m.Dest.Node);
  h.Attribute = m.Attribute;
  std::string bytes = EncodeHeader(h);
  // Kludges have to stand before the body, since RenderMessage stops looking for them at the first
  // other line.
  if (m.Kludges) {
    bytes += "\x01INTL " + NodeText(m.Dest) + " " + NodeText(m.Orig) + "\r";
    if (m.Orig.Point > 0) bytes += "\x01" "FMPT " + IntText(m.Orig.Point) + "\r";
    if (m.Dest.Point > 0) bytes += "\x01TOPT " + IntText(m.Dest.Point) + "\r";
  }
  // Written even when m.Kludges is off. The \x01 is added here, so the entries are given without
  // it.
  for (const std::string& k : m.ExtraKludges) bytes += "\x01" + k + "\r";
  for (const std::string& line : m.Body) bytes += line + "\r";
  bytes.push_back('\0');
  return bytes;
}

// Header lines run to the first empty line, and the body follows. Returns the error text, or
// nullopt on success. Fields without a header line keep what the caller put in m, and an error
// leaves m partly filled.
std::optional<std::string> ParseMessageText(std::string_view text, Composed& m) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    // Only an LF ends a line here, and one CR before it is dropped. A CR elsewhere stays in the
    // line.
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  bool haveOrig = false, haveDest = false;
  std::size_t i = 0;
  // Only a truly empty line ends the header. One holding just blanks is refused for having no
  // colon.
  for (; i < lines.size() && !lines[i].empty(); ++i) {
    // Splitting at the first colon leaves later ones in the value, so "To-Address: 1:2/3" gives
    // 1:2/3.
    std::size_t colon = lines[i].find(':');
    if (colon == std::string::npos) return "header line without a colon: \"" + lines[i] + "\"";
    std::string key = Lower(Trim(lines[i].substr(0, colon)));
    std::string value = Trim(lines[i].substr(colon + 1));
    if (key == "from") m.From = value;
    else if (key == "to") m.To = value;
    else if (key == "subject") m.Subject = value;
    else if (key == "date") m.Date = value;
    else if (key == "from-address" || key == "to-address") {
      auto a = ParseFullAddress(value);
      if (!a) return "bad address \"" + value + "\"";
      (key == "from-address" ? m.Orig : m.Dest) = *a;
      (key == "from-address" ? haveOrig : haveDest) = true;
    } else if (key == "attributes") {
      // ParseAttributes clears the value first, so a second such line replaces the first, while
      // kludge lines add up.
      if (auto e = ParseAttributes(value, m.Attribute)) return e;
    } else if (key == "kludge") {
      std::string bytes;
      // The value was trimmed before this, so a blank at either end of a kludge has to be written
      // as \x20.
      if (auto e = Unescape(value, bytes)) return e;
      m.ExtraKludges.push_back(bytes);
    } else if (key == "kludges") {
      if (Lower(value) != "yes" && Lower(value) != "no") return "Kludges: is yes or no";
      m.Kludges = Lower(value) == "yes";
    } else {
      return "unknown header \"" + key + "\"";
    }
  }
  // The two addresses are the only header lines that must be present.
  if (!haveOrig) return std::string("no From-Address: line");
  if (!haveDest) return std::string("no To-Address: line");
  m.Body.clear();
  // The first step passes over the empty line. Without one, i is already at the end and the body
  // stays empty.
  for (++i; i < lines.size(); ++i) {
    std::string bytes;
    if (auto e = Unescape(lines[i], bytes)) return e;
    m.Body.push_back(bytes);
  }
  return std::nullopt;
}

// A NUL does not end the text here but shows as \x00, and lines opening with \x01 are rendered
// like any other.
std::string RenderTextFile(std::string_view bytes) { return RenderLines(SplitText(bytes), 0); }

// Each entry is a code byte, a value and a line end. Code 11 with the value ABC shows as "11 ABC";
// a line end other than CR LF is named after the value.
std::string RenderList(std::string_view bytes) {
  std::string out;
  std::size_t i = 0;
  while (i < bytes.size()) {
    unsigned char code = static_cast<unsigned char>(bytes[i]);
    // Ctrl-Z ends the list only where a code byte is due; inside a value it is shown as \x1A.
    // Whatever follows is quoted, not read as entries.
    if (code == 26) {
      out += "[Ctrl-Z]";
      if (i + 1 < bytes.size()) out += " then " + Quoted(bytes.substr(i + 1));
      out += "\n";
      break;
    }
    // The search starts after the code byte, so a code of 13 is not taken for a line end.
    std::size_t cr = bytes.find('\r', i + 1);
    std::size_t end = cr == std::string_view::npos ? bytes.size() : cr;
    char num[8];
    std::snprintf(num, sizeof num, "%02u", code);
    std::string line = num;
    std::string value = EscapeLine(bytes.substr(i + 1, end - i - 1));
    if (!value.empty()) line += " " + value;
    if (cr == std::string_view::npos) {
      line += " [no line end]";
      i = bytes.size();
    } else if (cr + 1 < bytes.size() && bytes[cr + 1] == '\n') {
      i = cr + 2;
    } else {
      line += " [CR]";
      i = cr + 1;
    }
    out += line + "\n";
  }
  return out;
}

// Turns lines such as "11 ABC" into the byte 11, ABC and CR LF. Empty lines and those opening with
// # are skipped. The notes RenderList adds, such as [CR], are not understood here and would become
// part of the value.
std::optional<std::string> EncodeListText(std::string_view text, std::string& bytes) {
  bytes.clear();
  for (const std::string& line : SplitLines(text)) {
    if (line.empty() || line[0] == '#') continue;
    std::string value;
    // A raw line gets neither a code nor a line end, so it can write what the normal form cannot,
    // such as a closing \x1A on its own.
    if (line.rfind("raw ", 0) == 0) {
      if (auto e = Unescape(line.substr(4), value)) return e;
      bytes += value;
      continue;
    }
    // Without a blank the whole line is the code, and the entry gets an empty value.
    std::size_t blank = line.find(' ');
    std::string codeText = line.substr(0, blank);
    auto code = Number(codeText, 255);
    if (!code) return "a list line begins with its code number: \"" + line + "\"";
    if (blank != std::string::npos) {
      if (auto e = Unescape(line.substr(blank + 1), value)) return e;
    }
    bytes.push_back(static_cast<char>(*code));
    bytes += value + "\r\n";
  }
  return std::nullopt;
}

}  // namespace zlx::tools
