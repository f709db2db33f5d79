// REGISTER: every refusal, the registry line and first file request of a
// registration.
#include "service/register.h"

#include "maintenance/registry.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "core/dates.h"
#include "netmail/replyrecord.h"
#include "support/station.h"

namespace zlx {
namespace {

using test::Station;

// The file names expected below derive from this address: net 105 is hex 69 and node 42 is hex 2A,
// so a request to it lands in outbound/0069002a.req, and its own list is 0106902A.asf.
const NodeAddress kSender{1, 105, 42, 0};

// Runs one reply holding the REGISTER blocks for the given arguments, as a
// run serves a request: in a unit of its own, so that the registry line and
// the file request go in with the reply. Returns the reply's body lines and
// the line budget it left.
struct Answer {
  // Body of the first message without its closing empty line; stays empty when no reply was found.
  std::vector<std::string> Lines;
  // Taken before the reply is finished, so it reflects the blocks alone.
  int Budget = 0;
};
// All arguments are served in order within one request, one reply and one unit, so a later block
// can be tested against what an earlier one did. An empty argument stands for REGISTER without a
// forwarding node, whereas an empty vector would run no block at all.
Answer Register(Station& s, const NodeAddress& sender, const std::vector<std::string>& arguments) {
  InboundRequest request = test::RequestFrom(sender);
  // Declared before the writer, so it is destroyed after it: locals go in reverse order.
  HeldUnit unit(s.run());
  ReplyWriter reply(s.run(), request);
  for (const std::string& argument : arguments) RegisterBlock(s.run(), reply, request, argument);
  // Must stand before Finish, or whatever finishing does to the budget would be counted too.
  Answer a{{}, reply.LineBudget};
  reply.Finish();
  std::vector<std::string> messages = s.Messages();
  // front() on an empty vector is undefined, so a missing reply ends here. ADD_FAILURE is used
  // because the ASSERT macros return without a value and cannot stand in a function that returns
  // an Answer.
  if (messages.empty()) {
    ADD_FAILURE() << "no reply";
    return a;
  }
  // The reply is the first message; when a registration also sends a file request, that one is
  // 2.msg.
  a.Lines = test::BodyText(s.Message(messages.front()));
  // The empty line that ends every reply.
  EXPECT_TRUE(!a.Lines.empty() && a.Lines.back().empty());
  // The expectation above does not stop the test, so the emptiness is tested again before
  // pop_back, which is undefined on an empty vector.
  if (!a.Lines.empty()) a.Lines.pop_back();
  return a;
}

// The block for a successful registration. Both arguments are the same node when the sender named
// no forwarding node; otherwise the first is the sender and the second the node asked for the
// list.
std::vector<std::string> Registered(const std::string& node, const std::string& from) {
  return {">>> Register request results:",
          "Node " + node + " is now registered.",
          "Zanderlox compliant file list has now been requested.",
          "File lists will be requested from " + from + ".",
          ""};
}

// Takes the first list by value, so the caller's copy stays as it was, and appends the second in
// order.
std::vector<std::string> Plus(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Each row gives a sender, an argument, a route file and a registry, and states all that must come
// of them: reply, budget, registry, request file and messages. Some rows fix the order of the
// checks: a point that names HOST is told of the bad address, not that points cannot register, and
// a sender with point -1234 is told of its negative point number.
TEST(RegisterBlock, AnswersRefusalsAndRegistrations) {
  const std::vector<std::string> kRefusedFromSender = {
      ">>> Register request results:",
      "This server has been configured not to make any file requests from 1:105/42.",
      "Please choose another node to route your file list to.", ""};
  // The refusal names the node the list would be requested from. That holds even where only the
  // sender is marked NOTIFY: with 1:105/0 as forwarding node, the text names 1:105/0 and not
  // 1:105/42.
  const std::vector<std::string> kRefusedFromHub = {
      ">>> Register request results:",
      "This server has been configured not to make any file requests from 1:105/0.",
      "Please choose another node to route your file list to.", ""};
  // Expected for sender 1:105/42.7 with and without a valid forwarding node, so naming a node does
  // not let a point register.
  const std::vector<std::string> kPoint = {">>> Register request results:",
                                           "Points can not register with Zanderlox.",
                                           "Your system must be listed in the nodelist.", ""};
  // One single reply line; the two literals are joined by the language. It follows the
  // registration text when the node asked for the list is on REQHOLD, and raises the expected
  // budget from 4 to 7. REQHOLD on the sender alone does not bring it when another node is asked.
  const std::string kHoldLine =
      "This server has been configured to put all file requests to 1:105/0 on hold.  Please be "
      "sure to have this system polled once a month.";
  struct Case {
    // Printed with a failed expectation, to tell which row it was.
    const char* what;
    NodeAddress sender;
    // The forwarding address as text; when empty, the list is requested from the sender itself.
    std::string argument;
    std::string route;
    std::string registryBefore;
    std::vector<std::string> reply;
    int budget;
    // Empty means unchanged: the registry is then compared with registryBefore. A row can
    // therefore not expect a registry that was emptied.
    std::string registryAfter;
    const char* requestFile;  // outbound request file written, or nullptr
  } cases[] = {
      {"no forwarding node", kSender, "", "NORM ALL", "", Registered("1:105/42", "1:105/42"), 4,
       "1:105/42 1:105/42\r\n", "outbound/0069002a.req"},
      {"forwarding node", kSender, "1:105/0", "NORM ALL", "", Registered("1:105/42", "1:105/0"), 4,
       "1:105/42 1:105/0\r\n", "outbound/00690000.req"},
      {"forwarding node in another zone", kSender, "2:280/100", "NORM ALL", "",
       Registered("1:105/42", "2:280/100"), 4, "1:105/42 2:280/100\r\n", "outbound.002/01180064.req"},
      {"forwarding name", kSender, "HOST", "NORM ALL", "",
       {">>> Register request results:", "Invalid forwarding address: HOST", "It is not of the form zone:net/node.", ""},
       0, "", nullptr},
      {"forwarding address with a negative net", kSender, "1:-5/3", "NORM ALL", "",
       {">>> Register request results:", "Invalid forwarding address: 1:-5/3", "Its net number is negative.", ""}, 0, "",
       nullptr},
      {"forwarding address not numeric", kSender, "1:ABC/5", "NORM ALL", "",
       {">>> Register request results:", "Invalid forwarding address: 1:ABC/5",
        "Its net part holds a character that is no digit.", ""},
       0, "", nullptr},
      {"forwarding address with an empty point", kSender, "1:105/0.", "NORM ALL", "",
       {">>> Register request results:", "Invalid forwarding address: 1:105/0.", "Its point part is empty.", ""}, 0, "",
       nullptr},
      {"invalid forwarding address from a point", {1, 105, 42, 7}, "HOST", "NORM ALL", "",
       {">>> Register request results:", "Invalid forwarding address: HOST", "It is not of the form zone:net/node.", ""},
       0, "", nullptr},
      // What the next start-up check would refuse is never written: a single
      // request would stop the station.
      {"forwarding node beyond a header's numbers", kSender, "1:1/65535", "NORM ALL", "",
       {">>> Register request results:", "Invalid forwarding address: 1:1/65535", "Its node number is beyond 32767.",
        ""},
       0, "", nullptr},
      {"forwarding node that is a point", kSender, "1:105/0.3", "NORM ALL", "",
       {">>> Register request results:", "Invalid forwarding address: 1:105/0.3", "It is a point, not a node.", ""}, 0,
       "", nullptr},
      {"forwarding node too long", kSender, "1:105/000042", "NORM ALL", "",
       {">>> Register request results:", "Invalid forwarding address: 1:105/000042",
        "It is longer than an address may be (zone 3 digits, net 4, node and point 5).", ""},
       0, "", nullptr},
      {"sender with a negative net", {1, -5, 3, 0}, "", "NORM ALL", "",
       {">>> Register request results:", "Invalid sender address: 1:-5/3", "Its net number is negative.", ""}, 0, "",
       nullptr},
      {"sender with a negative node and a good forwarding node", {1, 105, -2, 0}, "1:105/0",
       "NORM ALL", "",
       {">>> Register request results:", "Invalid sender address: 1:105/-2", "Its node number is negative.", ""}, 0,
       "", nullptr},
      {"sender with a four-digit zone", {1000, 1, 1, 0}, "", "NORM ALL", "",
       {">>> Register request results:", "Invalid sender address: 1000:1/1",
        "It is longer than an address may be (zone 3 digits, net 4, node and point 5).", ""},
       0, "", nullptr},
      {"sender at the top of every number", {32767, 32767, 32767, 0}, "", "NORM ALL", "",
       {">>> Register request results:", "Invalid sender address: 32767:32767/32767",
        "It is longer than an address may be (zone 3 digits, net 4, node and point 5).", ""},
       0, "", nullptr},
      {"sender with a negative point (FMPT -1234)", {1, 105, 42, -1234}, "", "NORM ALL", "",
       {">>> Register request results:", "Invalid sender address: 1:105/42.-1234", "Its point number is negative.", ""},
       0, "", nullptr},
      {"sender whose list cannot be named", {1, 9600, 1, 0}, "1:105/0", "NORM ALL", "",
       {">>> Register request results:",
        "No file list can be named after node 1:9600/1, so it cannot be registered here.", ""},
       0, "", nullptr},
      {"point", {1, 105, 42, 7}, "", "NORM ALL", "", kPoint, 0, "", nullptr},
      {"point with forwarding node", {1, 105, 42, 7}, "1:105/0", "NORM ALL", "", kPoint, 0, "", nullptr},
      {"already registered", kSender, "1:105/0", "NORM ALL", "1:105/42 1:105/42\r\n",
       {">>> Register request results:", "Node 1:105/42 is already registered here.", ""}, 2,
       "1:105/42 1:105/42\r\n", nullptr},
      {"registered node is a prefix of another", kSender, "", "NORM ALL", "1:105/420 1:105/420\r\n",
       Registered("1:105/42", "1:105/42"), 4, "1:105/420 1:105/420\r\n1:105/42 1:105/42\r\n",
       "outbound/0069002a.req"},
      {"sender NOTIFY", kSender, "", "NOTIFY 1:105/42\r\nNORM ALL", "", kRefusedFromSender, 4, "", nullptr},
      {"sender NOTIFYMAILHOLD", kSender, "", "NOTIFYMAILHOLD 105/42\r\nNORM ALL", "",
       kRefusedFromSender, 4, "", nullptr},
      {"sender NOTIFY with a forwarding node", kSender, "1:105/0", "NOTIFY 1:105/42\r\nNORM ALL", "",
       kRefusedFromHub, 4, "", nullptr},
      {"forwarding node NOTIFY", kSender, "1:105/0", "NOTIFY 1:105/0\r\nNORM ALL", "", kRefusedFromHub,
       4, "", nullptr},
      {"forwarding node NOTIFYMAILHOLD", kSender, "1:105/0", "NOTIFYMAILHOLD 1:105/0\r\nNORM ALL", "",
       kRefusedFromHub, 4, "", nullptr},
      {"forwarding node BAR", kSender, "1:105/0", "BAR 1:105/0\r\nNORM ALL", "", kRefusedFromHub, 4,
       "", nullptr},
      // A barred sender never reaches this block; when it does, it registers.
      {"sender BAR", kSender, "", "BAR 1:105/42\r\nNORM ALL", "", Registered("1:105/42", "1:105/42"),
       4, "1:105/42 1:105/42\r\n", "outbound/0069002a.req"},
      {"forwarding node REQHOLD", kSender, "1:105/0", "REQHOLD 1:105/0\r\nNORM ALL", "",
       Plus(Registered("1:105/42", "1:105/0"), {kHoldLine, ""}), 7, "1:105/42 1:105/0\r\n",
       "outbound/00690000.req"},
      {"sender REQHOLD", kSender, "", "REQHOLD 1:105/42\r\nNORM ALL", "",
       Plus(Registered("1:105/42", "1:105/42"),
            {"This server has been configured to put all file requests to 1:105/42 on hold.  Please "
             "be sure to have this system polled once a month.",
             ""}),
       7, "1:105/42 1:105/42\r\n", "outbound/0069002a.req"},
      {"sender REQHOLD with a forwarding node", kSender, "1:105/0", "REQHOLD 1:105/42\r\nNORM ALL",
       "", Registered("1:105/42", "1:105/0"), 4, "1:105/42 1:105/0\r\n", "outbound/00690000.req"},
  };
  for (const Case& c : cases) {
    // A new station for each row, so that no registry line, request or message carries over; the
    // fixed names 1.msg and 2.msg depend on it.
    Station s;
    s.dir.Write("zandrlox.rte", c.route);
    s.dir.Write("zandrlox.reg", c.registryBefore);
    Answer a = Register(s, c.sender, {c.argument});
    EXPECT_EQ(a.Lines, c.reply) << c.what;
    EXPECT_EQ(a.Budget, c.budget) << c.what;
    EXPECT_EQ(s.dir.Read("zandrlox.reg"), c.registryAfter.empty() ? c.registryBefore : c.registryAfter)
        << c.what;
    if (c.requestFile) {
      // The file asked for is the sender's list whichever node is asked, and every row that
      // expects a request has kSender as its sender. So 1:105/0 and 2:280/100 are also asked for
      // 0106902A.asf.
      EXPECT_EQ(s.dir.Read(c.requestFile), "0106902A.asf\r\n") << c.what;
      EXPECT_EQ(s.Messages(), (std::vector<std::string>{"1.msg", "2.msg"})) << c.what;
      EXPECT_EQ(s.Message("2.msg").Subject(), "File Request.") << c.what;
    } else {
      // Zone 2 requests go to a directory of their own, so looking into outbound alone would miss
      // one.
      EXPECT_FALSE(s.dir.Exists("outbound.002")) << c.what;
      EXPECT_TRUE(s.dir.List("outbound").empty()) << c.what;
      EXPECT_EQ(s.Messages(), std::vector<std::string>{"1.msg"}) << c.what;
    }
  }
}

// The second block must see the registry line of the first although both belong to one unit.
TEST(RegisterBlock, SecondRegisterInOneRequestFindsTheFirst) {
  Station s;
  Answer a = Register(s, kSender, {"", "1:105/0"});
  EXPECT_EQ(a.Lines, Plus(Registered("1:105/42", "1:105/42"),
                          {">>> Register request results:",
                           "Node 1:105/42 is already registered here.", ""}));
  // 4 for the registration and 2 for the answer that the node is already registered, as in the
  // table above: the budget adds up over the blocks.
  EXPECT_EQ(a.Budget, 6);
  EXPECT_EQ(s.dir.Read("zandrlox.reg"), "1:105/42 1:105/42\r\n");
  EXPECT_EQ(s.dir.Read("outbound/0069002a.req"), "0106902A.asf\r\n");
  // The second block names 1:105/0, but the sender is already registered, so that node is neither
  // asked nor put in the registry.
  EXPECT_FALSE(s.dir.Exists("outbound/00690000.req"));
}

// A list dated three days before the station's present time counts as fresh. The registry line and
// the reply text are the same as for a registration that sends a request; only the empty outbound
// and the single message show that none went out.
TEST(RegisterBlock, FreshListOnHandIsNotRequestedAgain) {
  Station s;
  s.WriteDated("filelists/0106902A.asf", AddDays(s.run().Now(), -3));
  Answer a = Register(s, kSender, {""});
  EXPECT_EQ(a.Lines, Registered("1:105/42", "1:105/42"));
  EXPECT_EQ(s.dir.Read("zandrlox.reg"), "1:105/42 1:105/42\r\n");
  EXPECT_TRUE(s.dir.List("outbound").empty());
  EXPECT_EQ(s.Messages(), std::vector<std::string>{"1.msg"});
}

TEST(RegisterBlock, EveryRouteLookupReadsTheRouteFileAgain) {
  // A bad route line is reported at every lookup that reads it: the reply's
  // header, the forwarding node and the sender, the file request's header,
  // and the hold test of the node the list is requested from.
  struct Case {
    const char* argument;
    // The four lookups made without an argument are the two headers, the sender and the hold test;
    // a forwarding node adds its own, which makes five.
    std::size_t lookups;
  } cases[] = {{"", 4}, {"1:105/0", 5}};
  for (const Case& c : cases) {
    Station s;
    // The bad line stands before the good one, and each lookup that reads it reports it once, so
    // the console lines count the lookups.
    s.dir.Write("zandrlox.rte", "FOO ALL\r\nNORM ALL\r\n");
    Answer a = Register(s, kSender, {c.argument});
    EXPECT_EQ(a.Budget, 4) << c.argument;
    // Builds a list of exactly that many equal lines, so one report too few, one too many or any
    // other console output fails.
    EXPECT_EQ(s.Console(), std::vector<std::string>(c.lookups, "Bad command in route file - FOO."))
        << c.argument;
  }
}

TEST(RegisterBlock, LogsTheRegistration) {
  Station s("LOG\r\n");
  s.run().log.Open(s.run().disk, "zandrlox.log");
  Register(s, kSender, {"1:105/0"});
  // Closed before the file is read, so that the comparison sees the complete log.
  s.run().log.Close();
  // The order matters here: the request is logged before the registry line. The list is named
  // after the sender, while the node asked is the forwarding node.
  EXPECT_EQ(s.dir.Read("zandrlox.log"),
            "15 Mar 27 10:00:00  Requested 0106902A.asf from 1:105/0\r\n"
            "15 Mar 27 10:00:00  Added node 1:105/42 to registry.\r\n");
}

// The new line must start on a line of its own, however the file ended. A missing line end is
// supplied as CR LF, a bare LF is kept and gets no second one, and a closing 0x1A, the old DOS
// end-of-file mark, is dropped so that the new line does not stand behind it.
TEST(RegisterBlock, AppendsAfterHandEditedEndings) {
  struct Case {
    const char* before;
    const char* after;
  } cases[] = {
      {"1:1/1 1:1/1\r\n", "1:1/1 1:1/1\r\n1:105/42 1:105/42\r\n"},
      {"1:1/1 1:1/1", "1:1/1 1:1/1\r\n1:105/42 1:105/42\r\n"},
      {"1:1/1 1:1/1\n", "1:1/1 1:1/1\n1:105/42 1:105/42\r\n"},
      {"1:1/1 1:1/1\r\n\x1a", "1:1/1 1:1/1\r\n1:105/42 1:105/42\r\n"},
      {"1:1/1 1:1/1\x1a", "1:1/1 1:1/1\r\n1:105/42 1:105/42\r\n"},
  };
  for (const Case& c : cases) {
    Station s;
    s.dir.Write("zandrlox.reg", c.before);
    Register(s, kSender, {""});
    EXPECT_EQ(s.dir.Read("zandrlox.reg"), c.after) << c.before;
    EXPECT_FALSE(s.dir.Exists("zandrreg.$$$"));
    // Ties the writer to the checker: what a registration leaves behind must pass the registry
    // check.
    EXPECT_TRUE(CheckRegistryFile(s.run())) << c.before;
  }
}

TEST(RegisterBlock, MissingRegistryIsCreatedByTheRegistration) {
  Station s;
  // remove reports a file that does not exist by returning false, so this line works whether or
  // not the station set up a registry.
  std::filesystem::remove(s.dir / "zandrlox.reg");
  Register(s, kSender, {""});
  // The same content as when the registry existed but was empty.
  EXPECT_EQ(s.dir.Read("zandrlox.reg"), "1:105/42 1:105/42\r\n");
}

}  // namespace
}  // namespace zlx
