// The route file zandrlox.rte: the sysop's per-node policy (hold mail, hold
// file requests, never file-request, refuse requests), looked up by address.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/address.h"
#include "core/run.h"

namespace zlx {

enum class RouteCode : int16_t {
  Unlisted = 1,
  Norm = 2,
  MailHold = 3,
  ReqHold = 4,
  Notify = 5,
  NotifyMailHold = 6,
  Bar = 7,
  Hold = 8,
};

inline constexpr const char* kRouteFileName = "zandrlox.rte";

// The code of the first line whose patterns match the address; creates the
// file with "NORM ALL" when it is missing.
RouteCode RouteLookup(Run& run, const NodeAddress& address);
// What the route file holds: lines with a command, and lines with none
// (each printed as a lookup prints it). None when the file is missing.
struct RouteFileCheck {
  int Rules = 0;
  int BadLines = 0;
};
std::optional<RouteFileCheck> CheckRouteFile(Run& run);
// Start-up check of the address patterns of every line with a command, each
// read strictly in the route file's own syntax: ALL, zone:net/node (with an
// optional .point), net/node or node, the node number of the three ending in
// "*" for a range. Each bad pattern is a console line. Lines with no command
// are left to the lookups, which report and skip them; a missing file passes.
bool CheckRoutePatterns(Run& run);
// Why a route pattern is refused, as a phrase; empty when it is good.
std::string RoutePatternProblem(const std::string& word);
// True when one of the patterns after the command word matches the address;
// zone and net complete partial patterns and follow each valid one.
bool RouteMatches(const std::string& line, const NodeAddress& address, int16_t zone, int16_t net);
// The attribute bits a message to a node with this code gets: Local always,
// Hold for pickup on top for the hold routes.
uint16_t RouteAttribute(RouteCode code);

}  // namespace zlx
