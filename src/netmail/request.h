// A request message turned into commands: who sent it, to which of the
// server's addresses, and its search and other command lines.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/address.h"
#include "core/run.h"
#include "netmail/message.h"

namespace zlx {

enum class SearchKind : int16_t { Prog = 1, What = 2, Key = 3, Keyword = 4 };

enum class CommandCode : int16_t {
  Help = 1,
  Unknown = 2,
  ListNodes = 3,
  Zones = 4,
  RegInfo = 5,
  Register = 6,
  ListMagic = 7,
  ListSections = 8,
  ListAka = 9,
  // Not command words: where the parser stopped keeping what it read, the
  // notice of how much more was not answered.
  LinesNotAnswered = 10,
  CommandsNotAnswered = 11,
};

// One request is answered for at most this many commands, and for at most
// this many lines that are no command; the rest is counted and noticed in the
// reply, so that a message of any size costs bounded memory and work.
constexpr long kMaxCommands = 5000;
constexpr long kMaxUnknownLines = 20;

struct SearchEntry {
  SearchKind Kind;
  std::string Term;  // upper-cased second word, empty when none
};

struct CommandEntry {
  CommandCode Code;
  std::string Argument;
};

struct InboundRequest {
  std::string FromName;  // all 36 bytes of the From field
  std::string Subject;   // all 72 bytes of the Subject field
  NodeAddress DestAddress;
  NodeAddress OrigAddress;
  // Both lists hold their entries in message order; the dispatcher answers
  // the other commands newest first by walking CommandList backwards.
  std::vector<SearchEntry> SearchList;
  std::vector<CommandEntry> CommandList;
  bool Private = false;
  // What the bounds above left out.
  long UnansweredLines = 0;
  long UnansweredCommands = 0;
  // The stored message it was read from; removed when its reply is in place.
  std::string SourcePath;
  // Its copy for the backup directory (Temp empty when none), which goes in
  // place with the reply, so that a request answered once is copied once.
  UnplacedMessage BackupCopy;
};

// The words a request line may start with and what each asks for. They are
// the service's (service/commands.h); the parser is handed them so that it
// can tell commands from other lines while it reads, and keep each within
// its bound.
struct SearchWord {
  const char* Word;
  SearchKind Kind;
};
struct CommandWord {
  const char* Word;
  CommandCode Code;
  bool WholeLine;  // the line must be the word alone
};
// A line is tested against the searches, then the commands, each in order.
struct RequestWords {
  std::span<const SearchWord> Searches;
  std::span<const CommandWord> Commands;
};

// Recognises one upper-cased text line; false when it is no command.
bool ParseRequestLine(const std::string& upper, const RequestWords& words, InboundRequest& request);

// Reads the message at path into a request. The message stays on disk: it
// goes when its reply is put in place.
InboundRequest ParseRequest(Run& run, const std::string& path, const RequestWords& words);

}  // namespace zlx
