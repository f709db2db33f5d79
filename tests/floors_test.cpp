// The floors of the code: no source file includes from a floor it must never
// know, and the programs beside the server carry none of its run sequence.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zlx {
namespace {

namespace fs = std::filesystem;

// The floor a path under src/ (or an include name, which is relative to it)
// stands on.
std::string FloorOf(const std::string& path) {
  const std::size_t slash = path.find('/');
  if (slash == std::string::npos) return "driver";  // main, server, check, init
  return path.substr(0, slash);
}

struct Wall {
  const char* from;
  const char* to;
  const char* why;
};

const Wall kWalls[] = {
    {"core", "netmail", "the ground floor knows no subsystem"},
    {"core", "service", "the ground floor knows no subsystem"},
    {"core", "filelists", "the ground floor knows no subsystem"},
    {"core", "maintenance", "the ground floor knows no subsystem"},
    {"core", "driver", "nothing calls back into main"},
    {"netmail", "service", "messages know nothing of requests' meaning"},
    {"netmail", "maintenance", "messages know nothing of schedules"},
    {"netmail", "filelists", "messages know nothing of lists"},
    {"maintenance", "service", "schedules know nothing of commands"},
    {"web", "driver", "each program reads its own options"},
    {"zanlist", "driver", "each program reads its own options"},
    {"tools", "driver", "each program reads its own options"},
    {"zanlist", "maintenance", "outbound names and busy flags live on a floor both share"},
    {"zanlist", "service", "the member's cataloguer knows nothing of requests"},
};

// The quoted includes of a file, in order.
std::vector<std::string> IncludesOf(const fs::path& file) {
  std::vector<std::string> names;
  std::ifstream in(file);
  const std::string lead = "#include \"";
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, lead.size(), lead) != 0) continue;
    names.push_back(line.substr(lead.size(), line.find('"', lead.size()) - lead.size()));
  }
  return names;
}

TEST(Floors, NoIncludeGoesThroughAWall) {
  const fs::path src = fs::path(ZLX_SOURCE_DIR) / "src";
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
    ++files;
    const std::string file = fs::relative(entry.path(), src).generic_string();
    for (const std::string& name : IncludesOf(entry.path()))
      for (const Wall& wall : kWalls)
        EXPECT_FALSE(FloorOf(file) == wall.from && FloorOf(name) == wall.to)
            << file << " includes " << name << ": " << wall.why;
  }
  EXPECT_GT(files, 100);  // the tree was found
}

// What nm lists of a program's symbols, demangled; empty when nm cannot run.
std::string Symbols(const std::string& program) {
  std::string out;
  FILE* p = popen(("nm -C '" + program + "' 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char buffer[1 << 16];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
  pclose(p);
  return out;
}

// A program that linked the server's run sequence for one helper would read
// the server's options, not its own.
TEST(Floors, OtherProgramsCarryNoneOfTheServersRunSequence) {
  const std::string server = Symbols(ZLX_BINARY);
  if (server.find("zlx::RunServer(") == std::string::npos) GTEST_SKIP() << "nm lists no symbols of the server";
  for (const char* program : {ZLX_WEB_BINARY, ZLX_ZANLIST_BINARY, ZLX_MSG_BINARY}) {
    const std::string symbols = Symbols(program);
    for (const char* symbol : {"zlx::RunServer(", "zlx::ReadProgramOptions(", "zlx::ProgramMain("})
      EXPECT_EQ(symbols.find(symbol), std::string::npos) << program << " holds " << symbol;
  }
}

}  // namespace
}  // namespace zlx
