// zlx-sitefloor: the least work any writer of a given site must do, for the
// web scenario to set beside the real writing. It reads every file of a
// list directory and writes, into a new directory, one file of each size a
// site holds, its bytes those of the lists: nothing is formatted, escaped or
// deflated, and no old site is taken away.
//   zlx-sitefloor LISTDIR SITEDIR OUTDIR
// Each file is written by one thread, as every buffered writer writes it
// (the system takes one file's writes one at a time); the files go to as
// many threads as there are processors, the largest first.
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct FileSize {
  std::string path;
  std::uintmax_t bytes = 0;
};

std::vector<FileSize> RegularFiles(const fs::path& dir) {
  std::vector<FileSize> files;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.is_regular_file()) files.push_back({entry.path().string(), entry.file_size()});
  return files;
}

bool ReadWhole(const std::string& path, std::string& out) {
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = fstat(fd, &st) == 0;
  out.resize(ok ? static_cast<std::size_t>(st.st_size) : 0);
  for (std::size_t at = 0; ok && at < out.size();) {
    ssize_t n = read(fd, out.data() + at, out.size() - at);
    ok = n > 0;
    at += ok ? static_cast<std::size_t>(n) : 0;
  }
  close(fd);
  return ok;
}

// bytes of the list's text over and over, as one file of that size.
bool WriteOfSize(const std::string& path, const std::string& text, std::uintmax_t bytes) {
  int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
  if (fd < 0) return false;
  bool ok = true;
  while (ok && bytes > 0) {
    std::size_t piece = static_cast<std::size_t>(std::min<std::uintmax_t>(bytes, text.size()));
    ok = write(fd, text.data(), piece) == static_cast<ssize_t>(piece);
    bytes -= piece;
  }
  return close(fd) == 0 && ok;
}

// The processors this process may run on (fewer under taskset).
unsigned Processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: zlx-sitefloor LISTDIR SITEDIR OUTDIR\n");
    return 1;
  }
  std::vector<FileSize> lists = RegularFiles(argv[1]);
  std::vector<FileSize> site = RegularFiles(argv[2]);
  std::string out = argv[3];
  if (lists.empty() || mkdir(out.c_str(), 0755) != 0) {
    std::fprintf(stderr, "zlx-sitefloor: no lists, or %s cannot be made\n", out.c_str());
    return 1;
  }
  std::sort(site.begin(), site.end(), [](const FileSize& a, const FileSize& b) { return a.bytes > b.bytes; });
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  auto work = [&] {
    std::string text;
    for (std::size_t i; (i = next++) < site.size();) {
      // Every list is read at least once: with more files than lists, some twice.
      const FileSize& list = lists[i % lists.size()];
      std::string path = out + "/" + fs::path(site[i].path).filename().string();
      if (!ReadWhole(list.path, text) || text.empty() || !WriteOfSize(path, text, site[i].bytes)) failed = true;
    }
  };
  unsigned threads = Processors();
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
  for (auto& t : pool) t.join();
  for (std::size_t i = site.size(); i < lists.size(); ++i) {
    std::string text;
    if (!ReadWhole(lists[i].path, text)) failed = true;
  }
  if (failed) std::fprintf(stderr, "zlx-sitefloor: a file could not be read or written\n");
  return failed ? 1 : 0;
}
