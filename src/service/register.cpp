// The REGISTER command: a node asks to have its list fetched every month,
// from itself or from the node it names.
#include "service/register.h"

#include "core/address.h"
#include "core/text.h"
#include "maintenance/outbound.h"
#include "maintenance/registry.h"
#include "netmail/route.h"

namespace zlx {

namespace {

// A barred node is refused only as the node a list would be requested from:
// a barred sender never gets this far.
bool RefusesFileRequests(RouteCode code, bool forwarding) {
  return code == RouteCode::Notify || code == RouteCode::NotifyMailHold || (forwarding && code == RouteCode::Bar);
}

// The reason of a refused address as a sentence of the reply.
std::string Sentence(std::string phrase) {
  if (!phrase.empty()) phrase[0] = UpCaseChar(phrase[0]);
  return phrase + ".";
}

}  // namespace

void RegisterBlock(Run& run, ReplyWriter& reply, const InboundRequest& request, const std::string& argument) {
  const NodeAddress& sender = request.OrigAddress;
  const std::string senderText = AddressText(sender);
  reply.Line(">>> Register request results:");
  // Both addresses go into the registry, which the next start reads
  // strictly: one it would refuse must never be written, or a single
  // request would stop the station.
  if (!argument.empty()) {
    if (std::string problem = RegistryAddressProblem(argument); !problem.empty()) {
      reply.Line("Invalid forwarding address: " + argument);
      reply.Line(Sentence(problem));
      reply.Line("");
      return;
    }
  }
  if (sender.Point > 0) {
    reply.Line("Points can not register with Zanderlox.");
    reply.Line("Your system must be listed in the nodelist.");
    reply.Line("");
    return;
  }
  if (std::string problem = RegistryAddressProblem(senderText); !problem.empty()) {
    reply.Line("Invalid sender address: " + senderText);
    reply.Line(Sentence(problem));
    reply.Line("");
    return;
  }
  if (!CanNameList(sender)) {
    reply.Line("No file list can be named after node " + senderText + ", so it cannot be registered here.");
    reply.Line("");
    return;
  }
  if (IsRegistered(run, senderText)) {
    reply.Line("Node " + senderText + " is already registered here.");
    reply.Line("");
    reply.Count(2);
    return;
  }
  const NodeAddress from = argument.empty() ? sender : ParseAddress(argument);
  const std::string fromText = argument.empty() ? senderText : argument;
  bool refused = (!argument.empty() && RefusesFileRequests(RouteLookup(run, from), true)) ||
                 RefusesFileRequests(RouteLookup(run, sender), false);
  if (refused) {
    reply.Line("This server has been configured not to make any file requests from " + fromText + ".");
    reply.Line("Please choose another node to route your file list to.");
    reply.Line("");
    reply.Count(4);
    return;
  }
  AppendRegistryLine(run, senderText + " " + fromText);
  RequestFileList(run, sender, from);
  reply.Line("Node " + senderText + " is now registered.");
  reply.Line("Zanderlox compliant file list has now been requested.");
  reply.Line("File lists will be requested from " + fromText + ".");
  reply.Line("");
  reply.Count(4);
  if (RouteLookup(run, from) == RouteCode::ReqHold) {
    reply.Line("This server has been configured to put all file requests to " + fromText +
               " on hold.  Please be sure to have this system polled once a month.");
    reply.Line("");
    reply.Count(3);
  }
  run.Log("Added node " + senderText + " to registry.");
}

}  // namespace zlx
