// Parsing a request message: header addresses, the MSGID/INTL/FMPT kludges
// that correct them, and one command per text line.
#include "netmail/request.h"

#include "core/text.h"
#include "netmail/message.h"
#include "netmail/redirect.h"

namespace zlx {

namespace {

// A MSGID origin: second word, cut before "@" and, when cutPoint, before ".".
std::string MsgidAddress(const std::string& line, bool cutPoint) {
  std::string word = ExtractWord(line, 2);
  word = word.substr(0, word.find('@'));
  if (cutPoint) word = word.substr(0, word.find('.'));
  return word;
}

// What the kludge lines say about the sender's point. Writers put FMPT
// before or after INTL and MSGID as they please, so the point an FMPT line
// gives is applied once the whole text is read, over whatever INTL or MSGID
// set.
struct SenderPoint {
  bool Given = false;
  int16_t Point = 0;
};

void ApplyKludge(const std::string& line, bool& intlSeen, SenderPoint& fmpt, InboundRequest& r) {
  std::string_view body = std::string_view(line).substr(1);
  if (!intlSeen) {
    if (body.substr(0, 6) == "MSGID:") {
      std::string word = MsgidAddress(line, true);
      if (ValidAddressText(word)) {
        NodeAddress orig = ParseAddress(word);
        orig.Point = 0;
        r.OrigAddress = orig;
        r.DestAddress.Zone = orig.Zone;
      }
    } else if (body.substr(0, 4) == "INTL") {
      intlSeen = true;
      std::string dest = ExtractWord(line, 2), orig = ExtractWord(line, 3);
      if (ValidAddressText(dest) && ValidAddressText(orig)) {
        r.DestAddress = ParseAddress(dest);
        r.OrigAddress = ParseAddress(orig);
      }
    }
  }
  if (UpperCase(body.substr(0, 4)) == "FMPT") fmpt = {true, TextToInt(ExtractWord(line, 2))};
}

// How many commands and lines that are no command the request has kept.
struct LineCounts {
  long Commands = 0;
  long Unknown = 0;
};

// Past its bound, a line is only counted; the first one left out puts the
// notice in its place among the commands.
void CountUnanswered(long& unanswered, CommandCode notice, InboundRequest& r) {
  if (unanswered++ == 0) r.CommandList.push_back({notice, ""});
}

void TakeLine(Run& run, const std::string& upper, const RequestWords& words, LineCounts& counts,
              InboundRequest& r) {
  const std::size_t searches = r.SearchList.size(), commands = r.CommandList.size();
  if (ParseRequestLine(upper, words, r)) {
    if (counts.Commands < kMaxCommands) {
      ++counts.Commands;
      run.Log("Command: " + upper);
      return;
    }
    r.SearchList.resize(searches);
    r.CommandList.resize(commands);
    CountUnanswered(r.UnansweredCommands, CommandCode::CommandsNotAnswered, r);
  } else if (counts.Unknown < kMaxUnknownLines) {
    ++counts.Unknown;
    r.CommandList.push_back({CommandCode::Unknown, upper});
  } else {
    CountUnanswered(r.UnansweredLines, CommandCode::LinesNotAnswered, r);
  }
}

}  // namespace

bool ParseRequestLine(const std::string& upper, const RequestWords& words, InboundRequest& r) {
  std::string first = ExtractWord(upper, 1);
  for (const SearchWord& s : words.Searches) {
    if (first == s.Word) {
      r.SearchList.push_back({s.Kind, ExtractWord(upper, 2)});
      return true;
    }
  }
  for (const CommandWord& c : words.Commands) {
    if (c.WholeLine ? upper == c.Word : first == c.Word) {
      r.CommandList.push_back({c.Code, c.WholeLine ? std::string() : ExtractWord(upper, 2)});
      return true;
    }
  }
  return false;
}

InboundRequest ParseRequest(Run& run, const std::string& path, const RequestWords& words) {
  InboundRequest r;
  r.SourcePath = path;
  InFile in(run.disk, path);
  std::string header = in.ReadBytes(kHeaderSize);
  header.resize(kHeaderSize, '\0');
  MessageHeader h = DecodeHeader(header);
  r.FromName = h.FromName;
  r.Subject = h.Subject;
  r.Private = UpperCase(r.Subject).find("PVT") != std::string::npos;
  r.DestAddress = NodeAddress{static_cast<int16_t>(h.DestZone), static_cast<int16_t>(h.DestNet),
                              static_cast<int16_t>(h.DestNode), 0};
  r.OrigAddress = NodeAddress{static_cast<int16_t>(h.OrigZone), static_cast<int16_t>(h.OrigNet),
                              static_cast<int16_t>(h.OrigNode), 0};

  MessageTextReader text(in);
  LineCounts counts;
  bool intlSeen = false;
  SenderPoint fmpt;
  std::string line;
  for (bool end = false; !end;) {
    end = text.ReadMessageLine(line);
    bool kludge = !line.empty() && line[0] == '\x01';
    if (kludge) {
      ApplyKludge(line, intlSeen, fmpt, r);
      continue;
    }
    if (line.rfind("---", 0) == 0 || line.rfind(" * Origin:", 0) == 0) continue;
    if (line.empty()) continue;
    TakeLine(run, UpperCase(line), words, counts, r);
  }
  if (r.UnansweredCommands > 0)
    run.Log("Not answered: " + std::to_string(r.UnansweredCommands) + " commands after the first " +
            std::to_string(kMaxCommands) + ".");
  if (r.UnansweredLines > 0)
    run.Log("Not answered: " + std::to_string(r.UnansweredLines) + " lines that are no command after the first " +
            std::to_string(kMaxUnknownLines) + ".");
  if (fmpt.Given) r.OrigAddress.Point = fmpt.Point;
  ApplyRedirection(run, r.DestAddress, r.OrigAddress);
  run.Log("Processed message from " + FieldText(r.FromName) + " at " + AddressText(r.OrigAddress) + ".");
  return r;
}

}  // namespace zlx
