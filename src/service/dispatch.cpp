// The request dispatcher: one reply per request, holding the message of the
// day, the refusal of a barred sender or else the search results in message
// order and the blocks of the other commands, newest command first.
#include "service/dispatch.h"

#include "netmail/reply.h"
#include "netmail/route.h"
#include "service/listings.h"
#include "service/register.h"
#include "service/search.h"
#include "service/texts.h"

namespace zlx {

namespace {

// Copies every result file into the reply in message order, each followed by
// two empty lines, and deletes it. Every copied line counts towards the
// continuation of the reply.
void CopySearchResults(Run& run, ReplyWriter& reply, const InboundRequest& request,
                       const FileListCatalogue& catalogue) {
  RunSearchPass(run, request, catalogue);
  const int n = static_cast<int>(request.SearchList.size());
  for (int k = n; k >= 1; --k) {
    std::string path = ResultFileName(k);
    reply.CopyIntoReply(path, true);
    reply.Line("");
    reply.Line("");
    run.disk.Remove(path);
  }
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
  if (!request.SearchList.empty()) CopySearchResults(run, reply, request, catalogue);
  for (auto it = request.CommandList.rbegin(); it != request.CommandList.rend(); ++it) {
    reply.ApplyContinuationRule();
    AnswerCommand(run, reply, request, catalogue, *it);
  }
  reply.Finish();
}

}  // namespace zlx
