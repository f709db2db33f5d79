// The block search pass against the plain walk: the same result files and
// console, byte for byte, on a table of tricky lists and on random lists, with
// blocks small enough that lines, entries and long values cross them, and
// with the lists walked side by side on several threads.
#include "service/search/pass.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <sstream>

#include "core/locked_disk.h"
#include "reference/plain_search.h"
#include "support/faulty_disk.h"
#include "support/fixed_clock.h"
#include "support/memory_disk.h"
#include "service/search/rules.h"

#include "support/vector_levels.h"

namespace zlx::test {
namespace {

class BlockSearchAt : public AtEachVectorLevel {};

std::string L(int code, const std::string& value) { return std::string(1, static_cast<char>(code)) + value + "\r\n"; }

// A regular list head: OS, header, address, one AKA, name, telephone.
std::string Head() {
  return L(1, "A") + L(2, "ZanList") + L(3, "1:396/17") + L(13, "2:250/9") + L(4, "Test_BBS") + L(5, "555-123-4567");
}

std::string File(const std::string& name, const std::string& description) {
  return L(7, name) + L(8, "1234") + L(9, "930201") + L(10, description);
}

struct PassOutput {
  std::string Console;
  std::vector<std::string> Results;  // in message order
};

enum class Walk { Plain, Blocks };

// A station in memory with the lists as 0118C010.asf on; the walkers of
// the pass share its disk as the real one is shared.
struct ListStation {
  explicit ListStation(const std::vector<std::string>& lists) {
    memory.MakeDirectory("filelists");
    for (std::size_t i = 0; i < lists.size(); ++i)
      memory.Put("filelists/0118C0" + std::to_string(10 + i) + ".asf", lists[i]);
    run.config.FileListPath = "filelists";
  }
  MemoryDisk memory;
  LockedDisk shared{memory};
  FaultyDisk disk{shared};
  FixedClock clock{DosDateTime{2026, 12, 22, 12, 0, 0}};
  std::ostringstream console;
  Run run{disk, clock, console};
};

PassOutput RunPass(Walk walk, const std::vector<std::string>& lists, const std::vector<SearchEntry>& entries,
                   const BlockSizes& sizes, int16_t zone = 2) {
  ListStation station(lists);
  station.disk.ShareByThreads();
  InboundRequest request;
  request.OrigAddress = NodeAddress{zone, 100, 5, 0};
  request.SearchList = entries;
  FileListCatalogue catalogue = BuildFileListCatalogue(station.disk, "filelists");
  if (walk == Walk::Plain) RunPlainSearchPass(station.run, request, catalogue);
  else BlockSearchPass(station.run, request, catalogue, sizes);
  PassOutput out{station.console.str(), {}};
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::string path = ResultFileName(static_cast<int>(entries.size() - i));
    EXPECT_TRUE(station.memory.Has(path)) << path;
    out.Results.push_back(station.memory.Get(path));
  }
  return out;
}

// Both walks agree; returns how many result files hold hits, so that a
// case can show it is not passing on "No matches found." alone.
int ExpectSameResults(const std::vector<std::string>& lists, const std::vector<SearchEntry>& entries,
                      const BlockSizes& sizes, const std::string& label) {
  PassOutput plain = RunPass(Walk::Plain, lists, entries, sizes);
  PassOutput blocks = RunPass(Walk::Blocks, lists, entries, sizes);
  EXPECT_EQ(blocks.Console, plain.Console) << label;
  int withHits = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(blocks.Results[i], plain.Results[i]) << label << ": " << ResultHeading(entries[i]);
    if (plain.Results[i].find("No matches found.") == std::string::npos) ++withHits;
  }
  return withHits;
}

const std::vector<SearchEntry> EveryKind(const std::string& term) {
  return {{SearchKind::Prog, term}, {SearchKind::What, term}, {SearchKind::Key, term}, {SearchKind::Keyword, term}};
}

// 256 terms of rare letters sharing their first bytes, of every kind, with
// the terms given.
std::vector<SearchEntry> ManyTerms(const std::vector<std::string>& also) {
  std::vector<SearchEntry> entries;
  for (int i = 0; i < 256; ++i) {
    const std::string term = std::string("QXZ") + "JQXZ"[i % 4] + "JQXZ"[i / 4 % 4] + "JQXZ"[i / 16 % 4] + "JQXZ"[i / 64];
    entries.push_back({static_cast<SearchKind>(1 + i % 4), term});
  }
  for (const std::string& term : also)
    for (const SearchEntry& entry : EveryKind(term)) entries.push_back(entry);
  return entries;
}

// Quiet file entries: nothing in them that a term of the table holds.
std::string Quiet(int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += File("QUIET" + std::to_string(i) + ".ARC", "nothing to see here at all");
  return s;
}

TEST_P(BlockSearchAt, TrickyListsGiveThePlainResults) {
  const std::string longValue(300, 'x');
  const std::string hugeValue(5000, 'y');
  const struct {
    const char* Label;
    std::string List;
    std::vector<SearchEntry> Entries;
  } cases[] = {
      {"magic names as written, files upper-cased",
       Head() + L(11, "zip") + L(12, "lower zip") + L(11, "ZIP") + L(12, "upper") + L(6, "Archivers") +
           File("pkzip.exe", "the zip tool"),
       EveryKind("ZIP")},
      {"KEYWORD looks at the first occurrence only",
       Head() + L(6, "S") + File("A.ZIP", "PKZIP AND ZIP TOOLS") + File("B.ZIP", "(zip)") + File("C.ZIP", "a zip1") +
           File("D.ZIP", "zipzip zip"),
       EveryKind("ZIP")},
      {"lower-case a is a separator, upper-cased it is not",
       Head() + L(11, "aZIPa") + L(12, "aZIPa") + L(6, "S") + File("X", "aZIPa"), EveryKind("ZIP")},
      {"the empty term", Head() + L(11, "M") + L(12, "") + L(11, "N") + L(12, "(desc)") + L(6, "S") + File("", "") +
                             File("F", " lead") + File("G", "x"),
       EveryKind("")},
      {"values cut at 255 bytes",
       Head() + L(6, "S") + File("N", std::string(250, 'q') + "TERMS") + File("O", std::string(251, 'q') + "TERM") +
           File(longValue + "TERM", "d"),
       EveryKind("TERM")},
      {"a value far longer than a block", Head() + L(6, "S") + File("BIG", hugeValue) + File("NEXT", "yy after") +
                                              L(6, hugeValue) + File("LAST", "YY"),
       EveryKind("YY")},
      {"stray bytes between entries are passed over one by one",
       Head() + L(6, "S") + "\x03\x05zz" + File("A1", "hit") + "\x07" + "B1\r\n" + L(6, "T") + File("A2", "hit"),
       EveryKind("HIT")},
      {"an entry short of lines takes the next lines as its own",
       Head() + L(6, "S") + L(7, "SHORT") + L(8, "1") + File("NEXTHIT", "hit") + File("THIRD", "hit"),
       EveryKind("HIT")},
      {"bytes 10 and 13 as codes and LF inside values",
       Head() + L(6, "S") + L(7, "A\nHIT") + "\r\r\n" + L(9, "930201") + L(10, "\nhit\n") + File("B", "hit"),
       EveryKind("HIT")},
      {"a quiet entry with an empty line as a code byte, passed over before a hit",
       Head() + L(6, "S") + L(7, "QUIET") + "\r\r\n" + L(9, "930201") + L(10, "\x07NAME") + File("A", "hit"),
       EveryKind("HIT")},
      {"a CR without its LF", L(1, "A") + L(2, "h") + L(3, "1:1/1") + L(4, "N") + L(5, "1") + L(6, "S") +
                                  "\x07HIT\r\x08" "1\r\x09" "930201\r\x0a" "hit\r" + File("B", "hit"),
       EveryKind("HIT")},
      {"Ctrl-Z ends the list", Head() + L(6, "S") + File("A", "hit") + "\x1a" + File("B", "hit"), EveryKind("HIT")},
      {"the list ends inside an entry", Head() + L(6, "S") + L(7, "HIT") + L(8, "1"), EveryKind("HIT")},
      {"magic filenames without a section, and no description",
       Head() + L(11, "HIT") + L(11, "HIT2") + L(12, "hit") + L(11, "HIT3"), EveryKind("HIT")},
      {"no header at all", L(6, "S") + File("HIT", "hit"), EveryKind("HIT")},
      {"a list that is not one", "\x01\x01\x01\x01hit\r\n\x06S\r\n\x07HIT", EveryKind("HIT")},
      {"bytes from 128 up match themselves only",
       Head() + L(6, "S") + File("\xe4\xf6", "\xc4\xd6 \xe4\xf6") + File("\xc4", "x"),
       {{SearchKind::Prog, "\xc4"}, {SearchKind::What, "\xc4\xd6"}, {SearchKind::Keyword, "\xe4\xf6"}, {SearchKind::Key, "\xe4"}}},
      {"overlapping occurrences", Head() + L(6, "S") + File("AAAA", "XAAAB AAA"), EveryKind("AAA")},
      {"terms sharing a prefix and several commands of one term",
       Head() + L(6, "S") + File("ARJ.EXE", "arj archiver") + File("ARJFIX", "fix for arjs"),
       {{SearchKind::Prog, "ARJ"}, {SearchKind::Prog, "ARJFIX"}, {SearchKind::Keyword, "ARJ"}, {SearchKind::What, "ARJS"}, {SearchKind::Prog, "ARJ"}, {SearchKind::Key, "ARCHIVER"}}},
      {"256 terms sharing prefixes, at block ends and in both cases",
       Head() + L(6, "S") + Quiet(30) + File("QXZJJJJ", "qxzjjjj") + Quiet(3) + File("A", "the QxzQXZJ one") +
           File("qxzzzzz.zip", "QXZZ") + Quiet(40) + File("B", "end qxzjqxz"),
       ManyTerms({"QXZ"})},
      {"caseless letters only: @ [ ` { differ from their neighbours by bit 5",
       Head() + L(6, "S") + Quiet(10) + File("`X{", "@x[ `X{ ^~") + File("@X[", "~^") + Quiet(10),
       ManyTerms({"@X[", "~^", "`X{"})},
      {"a term of one byte and one shorter than a vector",
       Head() + L(6, "S") + Quiet(20) + File("Q", "q") + File("QXZJQ", "z") + Quiet(20),
       {{SearchKind::Prog, "Q"}, {SearchKind::What, "Z"}, {SearchKind::Keyword, "QXZJQ"}, {SearchKind::Key, "X"}}},
      {"quiet stretches broken by a stray byte, a CR without LF and an empty code line",
       Head() + L(6, "S") + Quiet(20) + "\x03" + Quiet(20) + L(6, "T") + Quiet(5) + "\x07NOLF\r" + Quiet(20) +
           L(7, "E") + "\r\n" + L(9, "1") + L(10, "d") + Quiet(20) + L(6, "U") + File("HIT", "the hit") + Quiet(5),
       EveryKind("HIT")},
      {"terms that no value can hold",
       Head() + L(6, "S") + File("A", "x"), {{SearchKind::Prog, "A\rB"}, {SearchKind::What, "X\x1a"}, {SearchKind::Key, std::string(256, 'X')}}},
  };
  for (const auto& c : cases)
    for (std::size_t block : {std::size_t{1} << 20, std::size_t{1100}})
      for (std::size_t lookAhead : {BlockSizes().LookAhead, std::size_t{64}})
        ExpectSameResults({c.List, Head() + L(6, "Other") + File("HIT.ZIP", "the zip hit")}, c.Entries,
                          BlockSizes{block, 3, lookAhead}, c.Label);
}

// Entries without a candidate are passed over up to a look-ahead; the entry
// holding a term that runs past its end must still be walked, wherever the
// edge falls in it.
TEST_P(BlockSearchAt, TermAcrossTheLookAheadIsFound) {
  const std::string term = "FAR-AWAY-ARCHIVER";
  int withHits = 0;
  for (std::size_t pad = 0; pad < 90; ++pad) {
    const std::string list = Head() + L(6, "S") + File("QUIET", std::string(pad, '.')) + File("NOISE", "none") +
                             File("HIT", "the " + term) + File("AFTER", "none");
    withHits += ExpectSameResults({list}, EveryKind(term), BlockSizes{1100, 8, 64}, "pad " + std::to_string(pad));
  }
  EXPECT_EQ(withHits, 90 * 3);  // WHAT, KEY and KEYWORD hit the description every time
}

// A long quiet stretch as a cataloguer writes it is passed over by its line
// codes alone; each way a stretch can leave that pattern, at every offset
// within a 64-byte step and near the end of the stretch, and the section
// lines it keeps, give the plain results.
TEST_P(BlockSearchAt, CleanStretchesAndWhatBreaksThem) {
  const struct {
    const char* Label;
    std::string Break;
  } breaks[] = {
      {"nothing", ""},
      {"a section line", L(6, "NEW SECTION")},
      {"two section lines", L(6, "ONE") + L(6, "TWO")},
      {"an empty section line", L(6, "")},
      {"a section line cut at 255 bytes", L(6, std::string(300, 's'))},
      {"lines out of order", L(7, "SWAP") + L(9, "930201") + L(8, "1") + L(10, "d")},
      {"an entry short of a line", L(7, "SHORT") + L(8, "1") + L(10, "d")},
      {"a section code inside an entry", L(7, "E") + L(8, "1") + L(6, "S") + L(10, "d")},
      {"an entry code inside an entry", L(7, "E") + L(7, "F") + L(9, "1") + L(10, "d")},
      {"a stray byte", "\x03"},
      {"a CR without its LF", L(7, "E") + "\x08" "1\r" + L(9, "930201") + L(10, "d")},
      {"a CR right after a CR", L(7, "E") + "\r\r\n" + L(9, "930201") + L(10, "d")},
      {"a header code among the entries", L(13, "2:1/1")},
      {"line codes inside values", File("\x06\x07\r", "\n\x07\x08\x09\x0a\x06")},
      {"a section line before a long entry", L(6, "ONE") + File("LONG", std::string(70, 'x'))},
      {"two section lines before a long entry", L(6, "ONE") + L(6, "TWO") + File("LONG", std::string(70, 'x'))},
      {"a section code in a description", File("SIX", "one \x06 two")},
      {"an entry code in a date", L(7, "SEVEN") + L(8, "1") + L(9, "\x07") + L(10, "d")},
      {"line codes in a name", File("\x07\x06NAME", "d")},
      {"an entry code opening a name", File("\x07NAME", "d")},
      {"an LF without its CR in a description", File("LF", "one\ntwo")},
      {"an LF line before the description", L(7, "E") + L(8, "1") + L(9, "1") + "\n" + L(10, "d")},
      {"an entry of five lines", L(7, "E") + L(8, "1") + L(9, "1") + L(10, "d") + L(10, "again")},
      {"a section line after a short entry", L(7, "SHORT") + L(8, "1") + L(9, "1") + L(6, "AFTER")},
      {"a section line within an entry's lines", L(7, "E") + L(6, "INSIDE") + L(9, "1") + L(10, "d")},
      // Each of these leaves the walk inside an entry that takes the
      // section line after it as one of its own lines.
      {"an entry short of a line, then a section line", L(7, "E") + L(9, "1") + L(10, "d") + L(6, "SWALLOWED")},
      {"an entry code in a length after a short entry",
       L(7, "SHORT") + L(8, "1") + L(9, "1") + L(7, "E") + L(8, "\x07" "1") + L(9, "1") + L(10, "d") + L(6, "SWALLOWED")},
      {"an entry code after a CR without its LF, after a short entry",
       L(7, "SHORT") + L(8, "1") + L(9, "1") + L(7, "E") + "\x08" "1\r\x07" + L(9, "1") + L(10, "d") + L(6, "SWALLOWED")},
      {"a CR without its LF before a name that opens with a line code",
       L(7, "E") + L(8, "1") + L(9, "1") + "\x0a" "d\r" + L(7, "\x07NAME") + L(8, "1") + L(9, "1") +
           L(10, std::string(100, '.') + " hit")},
  };
  int withHits = 0, runs = 0;
  for (const auto& b : breaks)
    for (std::size_t pad = 0; pad < 64; ++pad)
      for (int after : {0, 2, 12}) {
        // The break moves against the steps and against the end of the stretch.
        const std::string list = Head() + L(6, "FIRST") + Quiet(12) + File("PAD", std::string(pad, '-')) + Quiet(8) +
                                 b.Break + File("GAP", std::string(pad * 7 % 64, '-')) + Quiet(after) +
                                 File("HIT", "the hit") + Quiet(2);
        const BlockSizes sizes = pad % 2 ? BlockSizes{std::size_t{1} << 20, 8192, 8192} : BlockSizes{1100, 8192, 4096};
        withHits += ExpectSameResults({list}, EveryKind("HIT"), sizes,
                                      std::string(b.Label) + ", pad " + std::to_string(pad) + ", after " +
                                          std::to_string(after));
        ++runs;
        if (::testing::Test::HasFailure()) return;
      }
  // An entry short of a line shifts the lines after it, so not every run
  // hits all four commands.
  EXPECT_GT(withHits, 3 * runs);
}

// Random lists: mostly in order, with the faults a list may carry, and terms
// taken from their own bytes so that they hit.
class RandomLists {
 public:
  explicit RandomLists(unsigned seed) : random_(seed) {}

  std::string List() {
    std::string s;
    if (Chance(90)) s += L(1, "A");
    if (Chance(90)) s += L(2, Value());
    if (Chance(90)) s += L(3, "1:" + std::to_string(Below(500)) + "/" + std::to_string(Below(500)));
    for (int a = Below(3); a > 0; --a) s += L(13, "2:" + std::to_string(Below(500)) + "/1");
    if (Chance(90)) s += L(4, Value());
    if (Chance(90)) s += L(5, "555-1234");
    for (int m = Below(4); m > 0; --m) s += L(11, Value()) + (Chance(80) ? L(12, Value()) : "");
    for (int sections = Below(4); sections >= 0; --sections) {
      s += L(6, Value());
      for (int f = Below(12); f > 0; --f) {
        s += L(7, Value()) + L(8, "100") + L(9, "930201") + L(10, Value());
        if (Chance(8)) s += Fault();
      }
    }
    return s;
  }

  std::vector<SearchEntry> Entries(const std::vector<std::string>& lists) {
    std::vector<SearchEntry> entries;
    for (int n = 1 + Below(10); n > 0; --n) {
      SearchKind kind = static_cast<SearchKind>(1 + Below(4));
      entries.push_back({kind, Term(lists[static_cast<std::size_t>(Below(static_cast<int>(lists.size())))])});
    }
    // Now and then a request of many terms, most of them of rare letters
    // (as a vector filter takes them) and some from the lists.
    if (Chance(10))
      for (int n = 200 + Below(100); n > 0; --n) {
        std::string term;
        for (int len = 3 + Below(5); len > 0; --len) term += "JQXZ"[Below(4)];
        if (Chance(5)) term = Term(lists[static_cast<std::size_t>(Below(static_cast<int>(lists.size())))]);
        entries.push_back({static_cast<SearchKind>(1 + Below(4)), term});
      }
    return entries;
  }

 private:
  bool Chance(int percent) { return Below(100) < percent; }
  int Below(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }

  char Byte() {
    static const char kCommon[] = "ZIPzipARJarj a-(.)_~";
    int pick = Below(100);
    if (pick < 70) return kCommon[Below(sizeof kCommon - 1)];
    if (pick < 85) return static_cast<char>(128 + Below(128));
    return static_cast<char>(Below(128));
  }

  std::string Value() {
    std::string v;
    int size = Chance(5) ? 240 + Below(40) : Chance(2) ? 1500 + Below(1000) : Below(20);
    for (int i = 0; i < size; ++i) {
      char c = Byte();
      if (c != '\r' && c != 26) v += c;
    }
    return v;
  }

  // Something a sloppy or broken cataloguer leaves behind.
  std::string Fault() {
    switch (Below(5)) {
      case 0: return std::string(1, static_cast<char>(Below(14)));  // a stray code byte
      case 1: return L(7, Value());                                  // an entry short of lines
      case 2: return Value() + "\r";                                 // a line without code or LF
      case 3: return std::string(1, '\x1a');                         // the list ends early
      default: return L(static_cast<int>(Below(14)), Value());       // a line out of place
    }
  }

  // An upper-cased piece of the list, sometimes the empty term, or bytes
  // that are nowhere.
  std::string Term(const std::string& list) {
    if (Chance(10) || list.empty()) return "";
    if (Chance(10)) return "QQQ";
    std::size_t at = static_cast<std::size_t>(Below(static_cast<int>(list.size())));
    std::string t = list.substr(at, static_cast<std::size_t>(1 + Below(4)));
    for (char& c : t)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return t;
  }

  std::mt19937 random_;
};

TEST_P(BlockSearchAt, RandomListsGiveThePlainResults) {
  int withHits = 0;
  for (unsigned seed = 1; seed <= 500; ++seed) {
    RandomLists random(seed);
    std::vector<std::string> lists = {random.List(), random.List()};
    for (unsigned more = seed % 3; more > 0; --more) lists.push_back(random.List());
    std::vector<SearchEntry> entries = random.Entries(lists);
    // Looking ahead a short way, entries are passed over between candidates
    // that stand close together, across faults and block ends. Walked side
    // by side, the hits of a list come over in one piece, in many, or hit by
    // hit, with walkers held up for room.
    const BlockSizes sizes{seed % 2 ? std::size_t{1100} : std::size_t{4096}, seed % 3 + 1, 64 + seed % 5 * 150,
                           1 + seed % 4, seed % 5 == 0 ? std::size_t{1} : std::size_t{300} << (seed % 7)};
    withHits += ExpectSameResults(lists, entries, sizes, "seed " + std::to_string(seed));
    if (::testing::Test::HasFailure()) break;
  }
  // The random terms are drawn from the lists: most must hit something.
  EXPECT_GT(withHits, 500);
}

// A list that cannot be read ends the pass at its turn, walked side by
// side as walked in turn: the same console up to it, the same fault, the
// same files, and no walker left waiting (the walkers ahead are held up,
// their pieces one hit each).
TEST(BlockSearchWalkers, AnUnreadableListEndsThePassAtItsTurn) {
  std::vector<std::string> lists;
  for (int i = 0; i < 6; ++i) lists.push_back(Head() + L(6, "Files") + File("ZIPPED" + std::to_string(i) + ".ZIP", "zip") + Quiet(40) + File("ZZ.ZIP", "zip"));
  const std::vector<SearchEntry> entries = EveryKind("ZIP");
  struct Outcome {
    std::string Console;
    int Code = 0;
    std::map<std::string, std::string> Files;
  };
  auto pass = [&](unsigned walkers, const std::string& unreadable, FaultyDisk::Op op) {
    ListStation station(lists);
    station.disk.ShareByThreads();
    station.disk.FailOn(op, unreadable, Code(DosCode::ReadFault));
    InboundRequest request;
    request.OrigAddress = NodeAddress{2, 100, 5, 0};
    request.SearchList = entries;
    BlockSizes sizes;
    sizes.Walkers = walkers;
    sizes.HandOverBytes = 1;
    Outcome out;
    try {
      BlockSearchPass(station.run, request, BuildFileListCatalogue(station.memory, "filelists"), sizes);
    } catch (const DosError& e) {
      out.Code = e.Code;
    }
    out.Console = station.console.str();
    out.Files = station.memory.Files();
    return out;
  };
  for (const char* unreadable : {"0118C010", "0118C013", "0118C015"})
    for (FaultyDisk::Op op : {FaultyDisk::kOpenRead, FaultyDisk::kRead}) {
      const Outcome inTurn = pass(1, unreadable, op);
      ASSERT_EQ(inTurn.Code, Code(DosCode::ReadFault)) << unreadable;
      for (unsigned walkers : {2u, 4u}) {
        const Outcome sideBySide = pass(walkers, unreadable, op);
        EXPECT_EQ(sideBySide.Code, inTurn.Code) << unreadable << ", " << walkers << " walkers";
        EXPECT_EQ(sideBySide.Console, inTurn.Console) << unreadable << ", " << walkers << " walkers";
        EXPECT_EQ(sideBySide.Files, inTurn.Files) << unreadable << ", " << walkers << " walkers";
      }
    }
}

ZLX_AT_EACH_VECTOR_LEVEL(BlockSearchAt);

}  // namespace
}  // namespace zlx::test
