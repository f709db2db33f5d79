// Zone redirection: a request that reached a server net/node under the wrong
// zone is answered from the zone of that server address.
#include "netmail/redirect.h"

#include <gtest/gtest.h>

#include "core/config.h"
#include "support/station.h"

namespace zlx {
namespace {

using test::NetmailStation;

// Only the zone of either address may change; net, node and point come out as they went in. For
// example 3:77/1.2 becomes 2:77/1.2 once the destination 3:250/5 has matched the AKA 2:250/5.
TEST(ApplyRedirection, ZonesFollowTheMatchingServerAddress) {
  struct Case {
    const char* what;
    // AddAka gets these one by one, so the last line is the newest. With 2:250/5 and then 3:250/5,
    // a destination of 4:250/5 ends up in zone 3.
    std::vector<NodeAddress> akaLines;  // in configuration file order
    NodeAddress dest, orig;
    NodeAddress newDest, newOrig;
    // The compare line appears only when the destination is not already the server, one of its
    // points or an exact AKA. It tells about the net alone: 1:396/9 prints TRUE, yet its node
    // differs and nothing is redirected.
    std::vector<std::string> console;
    std::vector<std::string> log;
  } cases[] = {
      {"the server itself", {}, {1, 396, 1, 0}, {1, 100, 5, 0}, {1, 396, 1, 0}, {1, 100, 5, 0}, {}, {}},
      {"a point of the server", {}, {1, 396, 1, 3}, {1, 100, 5, 0}, {1, 396, 1, 3}, {1, 100, 5, 0}, {}, {}},
      {"an AKA exactly", {{2, 250, 5, 0}}, {2, 250, 5, 0}, {2, 77, 1, 0}, {2, 250, 5, 0}, {2, 77, 1, 0}, {}, {}},
      {"no zone",
       {},
       {0, 396, 1, 0},
       {0, 100, 5, 0},
       {1, 396, 1, 0},
       {1, 100, 5, 0},
       {"compare 396 396 TRUE"},
       {"Destination redirected to 1:396/1", "Origin redirected to 1:100/5"}},
      {"AKA net/node",
       {{2, 250, 5, 0}},
       {3, 250, 5, 0},
       {3, 77, 1, 2},
       {2, 250, 5, 0},
       {2, 77, 1, 2},
       {"compare 396 250 FALSE"},
       {"Destination redirected to 2:250/5", "Origin redirected to 2:77/1.2"}},
      {"the newest AKA line wins",
       {{2, 250, 5, 0}, {3, 250, 5, 0}},
       {4, 250, 5, 0},
       {4, 1, 1, 0},
       {3, 250, 5, 0},
       {3, 1, 1, 0},
       {"compare 396 250 FALSE"},
       {"Destination redirected to 3:250/5", "Origin redirected to 3:1/1"}},
      {"server before AKA",
       {{2, 396, 1, 0}},
       {5, 396, 1, 0},
       {5, 1, 1, 0},
       {1, 396, 1, 0},
       {1, 1, 1, 0},
       {"compare 396 396 TRUE"},
       {"Destination redirected to 1:396/1", "Origin redirected to 1:1/1"}},
      {"no server net/node", {}, {1, 400, 9, 0}, {1, 1, 1, 0}, {1, 400, 9, 0}, {1, 1, 1, 0},
       {"compare 396 400 FALSE"}, {}},
      {"same net, other node", {}, {1, 396, 9, 0}, {1, 1, 1, 0}, {1, 396, 9, 0}, {1, 1, 1, 0},
       {"compare 396 396 TRUE"}, {}},
      {"points stay",
       {},
       {0, 396, 1, 4},
       {0, 100, 5, 6},
       {1, 396, 1, 4},
       {1, 100, 5, 6},
       {"compare 396 396 TRUE"},
       {"Destination redirected to 1:396/1.4", "Origin redirected to 1:100/5.6"}},
  };
  for (bool logOn : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (logOn ? ", log on" : ", log off"));
      // A fresh station for each case keeps AKAs, console lines and log lines of one case out of
      // the next.
      NetmailStation s(logOn);
      for (const NodeAddress& a : c.akaLines) AddAka(s.run().config.AkaList, a);
      // ApplyRedirection changes its arguments in place, and the same row is used again in the
      // pass with the log off.
      NodeAddress dest = c.dest, orig = c.orig;
      ApplyRedirection(s.run(), dest, orig);
      EXPECT_EQ(dest, c.newDest);
      EXPECT_EQ(orig, c.newOrig);
      EXPECT_EQ(s.t->Lines(), c.console);
      EXPECT_EQ(s.LogTexts(), logOn ? c.log : std::vector<std::string>{});
    }
  }
}

}  // namespace
}  // namespace zlx
