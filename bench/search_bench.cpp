// Speed of the server's heavy paths on a large list collection, each measured
// as a ratio against a plain sequential read of the same bytes in the same run
// (machines are shared; absolute times mean little).
//   ZLX_BENCH_LISTS  number of lists (default 64)
//   ZLX_BENCH_KB     size of each list in KiB (default 1024)
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/clock.h"
#include "core/files.h"
#include "core/posix_disk.h"
#include "core/run.h"
#include "filelists/catalogue.h"
#include "filelists/format.h"
#include "filelists/validate.h"
#include "netmail/request.h"
#include "reference/plain_search.h"
#include "reference/plain_validate.h"
#include "service/commands.h"
#include "service/search/pass.h"
#include "service/search/rules.h"
#include "support/fixed_clock.h"

namespace fs = std::filesystem;

namespace {

// An unset or empty variable gives the fallback; text that does not start with a number counts as
// 0, as atoi reads it.
int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

// One list line: the code as a single raw byte, the value, then CR LF, the form that ReadCode and
// ReadRest take apart again in TimeRead.
std::string Line(int code, const std::string& value) {
  return std::string(1, static_cast<char>(code)) + value + "\r\n";
}

// A list of about kb KiB: header, a few magic names, sections of file entries.
std::string MakeList(int index, int kb) {
  std::string s = Line(1, "A") + Line(2, "ZanList") + Line(3, "1:396/" + std::to_string(index)) +
                  Line(13, "2:250/" + std::to_string(index)) + Line(4, "Bench_BBS_" + std::to_string(index)) +
                  Line(5, "555-123-4567") + Line(11, "FILES") + Line(12, "All my files");
  static const char* const kWords[] = {"archiver", "editor", "terminal", "utility", "game", "doors",
                                       "nodelist", "packer", "viewer", "compiler"};
  int n = 0;
  // The size is tested before each entry, so the last entry is whole and the list ends at or
  // slightly past kb KiB.
  while (s.size() < static_cast<std::size_t>(kb) * 1024) {
    // A section line comes before entries 0, 200, 400 and so on, so the first entry already stands
    // in "Section 0".
    if (n % 200 == 0) s += Line(6, "Section " + std::to_string(n / 200));
    // The words depend on n alone, so every run builds the same text: n = 137 gives kWords[7],
    // kWords[3] and 137 % 97, "A useful packer for the utility crowd, version 40".
    s += Line(7, "FILE" + std::to_string(n) + ".ZIP") + Line(8, std::to_string(1000 + n)) +
         Line(9, "251103") +
         Line(10, std::string("A useful ") + kWords[n % 10] + " for the " + kWords[(n / 10) % 10] +
                      " crowd, version " + std::to_string(n % 97));
    ++n;
  }
  return s;
}

// Owns a scratch directory for the life of the process. The constructor must write every list
// before it calls TimeRead, as that figure is the divisor of the vs_read counters.
struct Collection {
  Collection() {
    // The process id keeps benchmarks running at the same time out of each other's directories.
    root = (fs::temp_directory_path() / ("zlx-bench-" + std::to_string(::getpid()))).string();
    fs::create_directories(root + "/filelists");
    fs::create_directories(root + "/netfiles");
    int lists = EnvInt("ZLX_BENCH_LISTS", 64), kb = EnvInt("ZLX_BENCH_KB", 1024);
    for (int i = 1; i <= lists; ++i) {
      std::ofstream out(root + "/filelists/" + zlx::MakeListName({1, 396, static_cast<int16_t>(i), 0}) + ".asf",
                        std::ios::binary);
      out << MakeList(i, kb);
    }
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // anything reads it.
    std::ofstream(root + "/netfiles/0118C001.asf", std::ios::binary) << MakeList(1, kb);
    readSeconds = TimeRead();
  }
  ~Collection() { fs::remove_all(root); }

  // Best of three plain reads of every list, line by line.
  double TimeRead() {
    // Higher than any real time, so the first round replaces it; taking the lowest round drops
    // those slowed by a cold cache or other load.
    double best = 1e9;
    for (int r = 0; r < 3; ++r) {
      auto start = std::chrono::steady_clock::now();
      // The disk and the catalogue are made inside the timed part, so their cost belongs to the
      // baseline too.
      zlx::RealDisk disk(root);
      std::size_t lines = 0;
      for (const std::string& name : zlx::BuildFileListCatalogue(disk, "filelists")) {
        zlx::ListReader reader(disk, "filelists\\" + name + ".asf");
        while (reader.ReadCode() != zlx::kEndOfList) {
          // Keeps the compiler from dropping a read whose result nobody uses.
          benchmark::DoNotOptimize(reader.ReadRest());
          ++lines;
        }
      }
      benchmark::DoNotOptimize(lines);
      best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
  }

  std::string root;
  // Seconds for the whole collection, not for one list.
  double readSeconds = 0;
};

// Built at the first call and shared by the benchmarks after it; the directory goes when the
// static is destroyed at exit.
Collection& Lists() {
  static Collection c;
  return c;
}

// The pass a run uses, or the plain line-by-line walk it is checked against.
template <bool Plain>
void SearchPassBench(benchmark::State& state) {
  // Called before the timed loop, so a first call that builds the collection is not measured.
  Collection& c = Lists();
  zlx::RealDisk disk(c.root);
  zlx::FixedClock clock({2026, 12, 22, 12, 0, 0});
  std::ostringstream console;
  zlx::Run run(disk, clock, console);
  run.config.FileListPath = c.root + "/filelists";
  zlx::InboundRequest request;
  request.OrigAddress = {1, 100, 5, 0};
  static const zlx::SearchKind kKinds[] = {zlx::SearchKind::Prog, zlx::SearchKind::What, zlx::SearchKind::Key, zlx::SearchKind::Keyword};
  // The four kinds take turns, and no generated list contains NOMATCH, so the time is that of
  // searching, not of writing hits.
  for (int i = 0; i < state.range(0); ++i)
    request.SearchList.push_back({kKinds[i % 4], "NOMATCH" + std::to_string(i)});
  zlx::FileListCatalogue catalogue = zlx::BuildFileListCatalogue(disk, run.config.FileListPath);
  double total = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    if (Plain) zlx::RunPlainSearchPass(run, request, catalogue);
    else zlx::RunSearchPass(run, request, catalogue);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Outside the timed span; without it the console text would pile up over the iterations.
    console.str("");
  }
  // Result numbers start at 1; fs::remove does not fail when a file is absent.
  for (std::size_t k = 1; k <= request.SearchList.size(); ++k) fs::remove(zlx::ResultFileName(static_cast<int>(k)));
  // Mean pass time over read time: 2 s in 10 iterations against a 0.1 s read gives 2.
  state.counters["vs_read"] = total / state.iterations() / c.readSeconds;
}
void BM_SearchPass(benchmark::State& state) { SearchPassBench<false>(state); }
void BM_PlainSearchPass(benchmark::State& state) { SearchPassBench<true>(state); }
BENCHMARK(BM_SearchPass)->Arg(1)->Arg(4)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSearchPass)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);

template <bool plain>
void ValidateBench(benchmark::State& state) {
  Collection& c = Lists();
  zlx::RealDisk disk(c.root);
  zlx::FixedClock clock({2026, 12, 22, 12, 0, 0});
  std::ostringstream console;
  zlx::Run run(disk, clock, console);
  run.config.NetfilesPath = "netfiles";
  double total = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    if (plain) benchmark::DoNotOptimize(zlx::PlainValidateFileList(run, "0118C001"));
    else benchmark::DoNotOptimize(zlx::ValidateFileList(run, "0118C001"));
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  // One list against the read of the whole collection, scaled to one list.
  double perList = c.readSeconds / std::max<std::size_t>(1, zlx::BuildFileListCatalogue(disk, "filelists").size());
  // With 64 lists read in 0.64 s, perList is 0.01 s, so a mean check of 0.02 s shows as 2. The max
  // above keeps an empty catalogue from dividing by zero.
  state.counters["vs_read"] = total / state.iterations() / perList;
}
void BM_Validate(benchmark::State& state) { ValidateBench<false>(state); }
void BM_PlainValidate(benchmark::State& state) { ValidateBench<true>(state); }
BENCHMARK(BM_Validate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainValidate)->Unit(benchmark::kMillisecond);

void BM_ParseLargeRequest(benchmark::State& state) {
  Collection& c = Lists();
  zlx::RealDisk disk(c.root);
  zlx::FixedClock clock({2026, 12, 22, 12, 0, 0});
  std::ostringstream console;
  zlx::Run run(disk, clock, console);
  // The fixed header of a stored message, all NUL but for the addressee's name put at offset 36;
  // the NUL fill also ends that name.
  std::string body(190, '\0');
  std::memcpy(body.data() + 36, "Zanderlox", 9);
  for (int i = 0; i < 3000; ++i) body += "PROG TERM" + std::to_string(i) + "\r";
  // The message text ends at a NUL, after 3000 request lines that each end in a bare CR.
  body.push_back('\0');
  std::ofstream(c.root + "/big.msg", std::ios::binary) << body;
  // Each iteration opens and parses the file afresh; this benchmark reports plain time, with no
  // vs_read counter.
  for (auto _ : state) benchmark::DoNotOptimize(zlx::ParseRequest(run, "big.msg", zlx::kRequestWords));
}
BENCHMARK(BM_ParseLargeRequest)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
