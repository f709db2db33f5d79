// The request dispatcher: one reply per request, holding the message of the
// day, the refusal of a barred sender or else the search results in message
// order and the blocks of the other commands, newest command first.
#include "service/dispatch.h"

#include "netmail/reply.h"
#include "netmail/route.h"
#include "service/commands.h"
#include "service/listings.h"
#include "service/register.h"
#include "service/search/pass.h"
#include "service/search/results.h"
#include "service/search/rules.h"
#include "service/texts.h"

namespace zlx {

namespace {

// What a cut reply left out, for the log: the command whose answer was cut
// short, and how many commands after it were not answered at all.
struct CutReport {
  std::string CutIn;
  long NotReached = 0;

  // Called after a command's answer: when that answer cut the reply, the
  // command is the one cut short.
  void Answered(const ReplyWriter& reply, const std::string& command) {
    if (reply.IsCut() && CutIn.empty() && NotReached == 0) CutIn = command;
  }
};

bool IsNotice(const CommandEntry& c) {
  return c.Code == CommandCode::LinesNotAnswered || c.Code == CommandCode::CommandsNotAnswered;
}

// Copies every command's result into the reply in message order, each
// followed by two empty lines; a result file the search had to write is
// deleted, and so is one that an earlier run left. Every copied line counts
// towards the continuation of the reply.
void CopySearchResults(Run& run, ReplyWriter& reply, const InboundRequest& request,
                       const FileListCatalogue& catalogue, CutReport& cut) {
  // The search keeps no more than the reply can carry before it is cut.
  ResultHold hold(reply.CountedLinesLeft());
  RunSearchPass(run, request, catalogue, &hold);
  const int n = static_cast<int>(request.SearchList.size());
  for (int k = n; k >= 1; --k) {
    const std::size_t i = static_cast<std::size_t>(n - k);
    ResultHold::Result& result = hold.At(i);
    if (result.NoMatch) result.Held = NoMatchResult(result.Held);
    std::string path = ResultFileName(k);
    const std::string rest = result.Spilled ? path : std::string();
    if (reply.IsCut()) {
      ++cut.NotReached;
    } else {
      reply.CopyHeldIntoReply(result.Held, rest);
      reply.Line("");
      reply.Line("");
      cut.Answered(reply, SearchText(request.SearchList[i]));
    }
    std::string().swap(result.Held);
    if (result.Spilled || !FileMissing(run.disk, path)) reply.RemoveTaken(path);
  }
}

void NoticeBlock(ReplyWriter& reply, const std::string& first, const std::string& second) {
  reply.Line(first);
  reply.Line(second);
  reply.Line("");
  reply.Count(3);
}

void LogCut(Run& run, const ReplyWriter& reply, const InboundRequest& request, const CutReport& cut) {
  std::string line = "Reply to " + AddressText(request.OrigAddress) + " cut at " + MessagesText(reply.Parts());
  if (!cut.CutIn.empty()) line += ", in the answer to " + cut.CutIn;
  line += "; " + std::to_string(cut.NotReached) + " more commands not answered.";
  run.Say(line);
  run.Log(line);
}

void AnswerCommand(Run& run, ReplyWriter& reply, const InboundRequest& request,
                   const FileListCatalogue& catalogue, const CommandEntry& command) {
  switch (command.Code) {
    case CommandCode::Help: HelpBlock(run, reply); break;
    case CommandCode::RegInfo: InfoBlock(run, reply); break;
    case CommandCode::Register: RegisterBlock(run, reply, request, command.Argument); break;
    case CommandCode::ListNodes: ListNodesBlock(run, reply, request, catalogue); break;
    case CommandCode::Zones: ZonesBlock(run, reply, catalogue); break;
    case CommandCode::ListMagic: ListMagicBlock(run, reply, request, command.Argument); break;
    case CommandCode::ListSections: ListSectionsBlock(run, reply, request, command.Argument); break;
    case CommandCode::ListAka: ListAkaBlock(run, reply, request, catalogue, command.Argument); break;
    case CommandCode::LinesNotAnswered:
      NoticeBlock(reply,
                  ">>> " + std::to_string(request.UnansweredLines) +
                      " more lines that are no command were not answered.",
                  "Send HELP for the list of commands.");
      break;
    case CommandCode::CommandsNotAnswered:
      NoticeBlock(reply,
                  ">>> " + std::to_string(request.UnansweredCommands) +
                      " more commands were not answered: one request is answered for at most " +
                      std::to_string(kMaxCommands) + ".",
                  "Send the rest in another request.");
      break;
    case CommandCode::Unknown:
    default:
      reply.Line(">>> Unknown Command: " + command.Argument);
      reply.Line("");
      reply.Count(2);
      break;
  }
}

}  // namespace

void ServeRequest(Run& run, InboundRequest& request, const FileListCatalogue& catalogue) {
  ReplyWriter reply(run, request);
  if (!run.config.MotdFileName.empty()) MotdBlock(run, reply);
  if (RouteLookup(run, request.OrigAddress) == RouteCode::Bar) {
    request.SearchList.clear();
    request.CommandList.clear();
    reply.Line("This server has been configured not to process any requests from your node.");
    reply.Line("");
  }
  CutReport cut;
  if (!request.SearchList.empty()) CopySearchResults(run, reply, request, catalogue, cut);
  for (auto it = request.CommandList.rbegin(); it != request.CommandList.rend(); ++it) {
    if (!reply.IsCut()) reply.ApplyContinuationRule();
    if (reply.IsCut()) {
      if (!IsNotice(*it)) ++cut.NotReached;
      continue;
    }
    AnswerCommand(run, reply, request, catalogue, *it);
    cut.Answered(reply, CommandText(*it));
  }
  if (reply.IsCut()) LogCut(run, reply, request, cut);
  reply.Finish();
}

}  // namespace zlx
