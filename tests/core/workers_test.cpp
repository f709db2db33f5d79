// The worker pipeline: pieces come back in the order their items went in
// whatever the number of threads (none included), a fault at its item's
// end, the room a work may run ahead of the caller, memory going round, and
// a giving up that drops what had not begun.
#include "core/workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

namespace zlx {
namespace {

using Pieces = Workers<int, std::string>;

// Item i is given as i % 4 pieces "i.0", "i.1", ... (none for a multiple of
// four); item `failing` throws after its pieces.
Pieces::MakeWork PiecesOf(int failing = -1) {
  return [failing] {
    return [failing](int& i, Pieces::Handing& out) {
      std::string piece;
      for (int k = 0; k < i % 4; ++k) {
        piece = std::to_string(i) + "." + std::to_string(k);
        out.Give(piece);
      }
      if (i == failing) throw std::runtime_error("item " + std::to_string(i));
    };
  };
}

// Hands the items in as room allows and takes every piece in turn; a fault
// is noted in place of the item's end ("!" and its text).
std::vector<std::string> TakeAll(Pieces& workers, int items) {
  std::vector<std::string> got;
  std::string piece;
  int handed = 0;
  for (int taken = 0; taken < items; ++taken) {
    while (handed < items && !workers.Full()) workers.Hand(handed++);
    try {
      workers.TakeItem(piece, [&](std::string& p) { got.push_back(p); });
      got.push_back("end");
    } catch (const std::runtime_error& e) {
      got.push_back(std::string("!") + e.what());
    }
  }
  EXPECT_TRUE(workers.Empty());
  return got;
}

std::vector<std::string> OneAfterAnother(int items, int failing = -1) {
  std::vector<std::string> expected;
  for (int i = 0; i < items; ++i) {
    for (int k = 0; k < i % 4; ++k) expected.push_back(std::to_string(i) + "." + std::to_string(k));
    expected.push_back(i == failing ? "!item " + std::to_string(i) : "end");
  }
  return expected;
}

TEST(Workers, PiecesComeInTheOrderTheirItemsWentIn) {
  struct Case {
    unsigned threads;
    int items, failing;
  } cases[] = {{0, 0, -1}, {1, 0, -1}, {0, 50, -1}, {1, 50, -1}, {3, 50, -1}, {8, 200, -1},
               {0, 50, 7},  {1, 50, 7},  {4, 50, 7},  {4, 50, 0},  {8, 200, 199}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.threads) + " threads, " + std::to_string(c.items) + " items, failing " +
                 std::to_string(c.failing));
    Pieces workers(c.threads, {.Items = 6, .Held = 3, .HeldOfFirst = 2}, PiecesOf(c.failing));
    EXPECT_EQ(workers.Threads(), c.threads);
    EXPECT_EQ(TakeAll(workers, c.items), OneAfterAnother(c.items, c.failing));
  }
}

// The work of the first item waits once HeldOfFirst of its pieces wait; the
// others' once the pieces of all weigh Held. Counted as given against taken
// at each take: the work of a thread may have one piece on its way.
TEST(Workers, WorkRunsAheadOfTheCallerOnlySoFar) {
  for (unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    constexpr std::size_t kHeld = 5, kOfFirst = 2;
    std::atomic<std::size_t> given{0};
    auto make = [&] {
      return [&](int&, Pieces::Handing& out) {
        std::string piece;
        for (int k = 0; k < 300; ++k) {
          ++given;
          out.Give(piece);
        }
      };
    };
    Pieces workers(threads, {.Items = threads, .Held = kHeld, .HeldOfFirst = kOfFirst}, make);
    for (unsigned i = 0; i < threads; ++i) workers.Hand(static_cast<int>(i));
    EXPECT_TRUE(workers.Full());
    std::size_t taken = 0, most = 0;
    std::string piece;
    for (unsigned i = 0; i < threads; ++i) {
      workers.TakeItem(piece, [&](std::string&) {
        ++taken;
        most = std::max(most, given.load() - taken);
      });
      EXPECT_FALSE(workers.Full());
    }
    EXPECT_EQ(taken, 300 * threads);
    EXPECT_LE(most, (threads == 1 ? kOfFirst : kHeld + kOfFirst) + threads);
  }
}

// A piece taken is the room of a later one: with one item in at a time, the
// room the caller gives back is the room the work makes its piece in two
// items on (a piece handed over is swapped for a spare one at once).
TEST(Workers, ThePiecesMemoryGoesRound) {
  for (unsigned threads : {0u, 1u, 3u}) {
    SCOPED_TRACE(threads);
    std::atomic<int> reused{0};
    auto make = [&] {
      return [&, piece = std::string()](int&, Pieces::Handing& out) mutable {
        if (piece.capacity() >= 4096) ++reused;
        piece = "x";
        out.GiveLast(piece);
      };
    };
    Pieces workers(threads, {.Items = 1}, make);
    std::string piece;
    piece.reserve(4096);
    for (int i = 0; i < 20; ++i) {
      workers.Hand(i);
      workers.TakeItem(piece, [](std::string& p) {
        EXPECT_EQ(p, "x");
        p.clear();
        p.reserve(4096);
      });
    }
    // With more threads, each one's first item, and the next of the one that
    // worked the first (nothing was given back then), are made in new room.
    if (threads <= 1) EXPECT_EQ(reused, 18);
    else EXPECT_GE(reused, static_cast<int>(20 - threads - 1));
  }
}

// Giving up: the items not begun come back in their order, the work waiting
// with a piece ends, and what it handed over can still be taken.
TEST(Workers, StoppingDropsWhatHadNotBegun) {
  std::promise<void> begun;
  auto make = [&] {
    return [&](int& i, Pieces::Handing& out) {
      std::string piece = "first";
      if (i == 0) begun.set_value();
      out.Give(piece);  // waits: no room for a second piece of the first item
      ADD_FAILURE() << "the work went on past the stop";
    };
  };
  Pieces workers(1, {.Items = 8, .Held = 1, .HeldOfFirst = 1}, make);
  workers.Hand(0);
  begun.get_future().wait();
  for (int i = 1; i < 5; ++i) workers.Hand(i);
  EXPECT_EQ(workers.Stop(), (std::vector<int>{1, 2, 3, 4}));
  std::string piece;
  EXPECT_TRUE(workers.Ready());
  ASSERT_TRUE(workers.Take(piece));
  EXPECT_EQ(piece, "first");
  EXPECT_TRUE(workers.Ready());  // its end
  EXPECT_FALSE(workers.Take(piece));
  EXPECT_TRUE(workers.Empty());
  EXPECT_FALSE(workers.Ready());
}

}  // namespace
}  // namespace zlx
