// Fuzz target: the block search pass against the plain walk on any list and
// any terms; a difference in a result file or the console, or a control
// byte in a result, aborts.
// Input: a byte n (terms: n % 7, and 250 more from 240 up), then per term a
// length byte (% 12) and its bytes, then the list. The vector loops used are
// the narrowest for n % 3 == 0, the next for 1 and the widest for 2 (at most
// what the processor has); n / 3 odd looks 700 bytes ahead instead of 64, so
// that long quiet stretches are passed over; n / 6 odd walks the lists (the
// list, then the list twice, then three times) side by side on three
// threads, handing the hits over a few bytes at a time.
#include <cstdint>
#include <cstdlib>

#include "core/locked_disk.h"
#include "core/vectors.h"
#include "fuzz_station.h"
#include "reference/plain_search.h"
#include "service/search/pass.h"
#include "service/search/rules.h"

namespace {

struct Outcome {
  std::string Console;
  std::vector<std::string> Results;
};

Outcome Serve(bool blocks, const std::string& list, const std::vector<zlx::SearchEntry>& entries,
              std::size_t lookAhead, unsigned walkers) {
  zlx::fuzz::Station s;
  s.disk.Put("filelists/0118C001.asf", list);
  s.disk.Put("filelists/0118C002.asf", list + list);
  s.disk.Put("filelists/0118C003.asf", list + list + list);
  zlx::InboundRequest request;
  request.OrigAddress = zlx::NodeAddress{1, 100, 5, 0};
  request.SearchList = entries;
  zlx::FileListCatalogue catalogue = zlx::BuildFileListCatalogue(s.disk, "filelists");
  zlx::LockedDisk shared(s.disk);
  zlx::Run run(shared, s.clock, s.console);
  run.config = s.run.config;
  if (blocks) zlx::BlockSearchPass(run, request, catalogue, zlx::BlockSizes{1100, 2, lookAhead, walkers, 37});
  else zlx::RunPlainSearchPass(run, request, catalogue);
  Outcome out{s.console.str(), {}};
  for (std::size_t k = 1; k <= entries.size(); ++k) out.Results.push_back(s.disk.Get(zlx::ResultFileName(static_cast<int>(k))));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes = zlx::fuzz::Bytes(data, size);
  std::size_t at = 0;
  std::vector<zlx::SearchEntry> entries;
  const unsigned first = at < bytes.size() ? static_cast<unsigned char>(bytes[at++]) : 0;
  const int terms = static_cast<int>(first % 7);
  zlx::LimitVectors(static_cast<zlx::VectorLevel>(first % 3));
  for (int i = 0; i < terms && at < bytes.size(); ++i) {
    std::size_t length = static_cast<unsigned char>(bytes[at++]) % 12;
    std::string term = bytes.substr(at, length);
    at += term.size();
    for (char& c : term)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);  // terms come upper-cased
    entries.push_back({static_cast<zlx::SearchKind>(1 + i % 4), term});
  }
  // From 240 up, 250 terms of rare letters besides, as a request of many
  // terms brings them (the vector filter takes those).
  if (first >= 240)
    for (int i = 0; i < 250; ++i)
      entries.push_back({static_cast<zlx::SearchKind>(1 + i % 4),
                         std::string("QX") + "JQXZ"[i % 4] + "JQXZ"[i / 4 % 4] + "JQXZ"[i / 16 % 4] + "JQXZ"[i / 64 % 4]});
  const std::string list = bytes.substr(std::min(at, bytes.size()));
  const std::size_t lookAhead = first / 3 % 2 ? 700 : 64;
  const unsigned walkers = first / 6 % 2 ? 3 : 1;
  Outcome plain = Serve(false, list, entries, lookAhead, 1), blocks = Serve(true, list, entries, lookAhead, walkers);
  if (plain.Console != blocks.Console || plain.Results != blocks.Results) std::abort();
  // A member's values reach other people's replies: no control byte of the
  // list or the terms is in a result, only the CR LF that end its lines.
  for (const std::string& result : plain.Results)
    for (char c : result)
      if (static_cast<unsigned char>(c) < 32 && c != '\r' && c != '\n') std::abort();
  return 0;
}
