// Zone redirection: when a request's destination has the net and node of a
// server address but another zone, both its addresses take that address's zone.
#include "netmail/redirect.h"

#include "core/text.h"
#include "netmail/scan.h"

namespace zlx {

void ApplyRedirection(Run& run, NodeAddress& dest, NodeAddress& orig) {
  const ServerConfig& c = run.config;
  if (SameNode(dest, c.SystemAddress) || MatchesAka(c.AkaList, dest.Zone, dest.Net, dest.Node)) return;
  run.Say("compare " + IntText(c.SystemAddress.Net) + " " + IntText(dest.Net) + " " +
          (c.SystemAddress.Net == dest.Net ? "TRUE" : "FALSE"));
  const NodeAddress* match = nullptr;
  if (dest.Net == c.SystemAddress.Net && dest.Node == c.SystemAddress.Node) {
    match = &c.SystemAddress;
  } else {
    for (const NodeAddress& aka : c.AkaList)
      if (aka.Net == dest.Net && aka.Node == dest.Node) {
        match = &aka;
        break;
      }
  }
  if (!match) return;
  orig.Zone = match->Zone;
  dest.Zone = match->Zone;
  run.Log("Destination redirected to " + AddressText(dest));
  run.Log("Origin redirected to " + AddressText(orig));
}

}  // namespace zlx
