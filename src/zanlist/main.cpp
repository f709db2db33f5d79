// zanlist: writes this member node's file list for Zanderlox archive servers.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "core/posix_disk.h"
#include "core/version.h"
#include "zanlist/zanlist.h"

namespace {

// A mailer opens the files of a flow line from its own directory, so the
// line must carry the full path.
std::string FullHostPath(const zlx::RealDisk& disk, const std::string& path) {
  std::string host = disk.HostPath(path);
  if (!host.empty() && host[0] == '/') return host;
  std::vector<char> cwd(4096);
  if (!getcwd(cwd.data(), cwd.size())) return host;
  return std::string(cwd.data()) + "/" + host;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  for (const std::string& arg : args) {
    if (arg == "--help") {
      std::cout << zlx::kZanlistUsage;
      return 0;
    }
    if (arg == "--version") {
      std::cout << "zanlist " << zlx::kVersion << "\n";
      return 0;
    }
  }
  std::ios::sync_with_stdio(false);
  zlx::RealDisk disk;
  zlx::SystemClock clock;
  return zlx::ZanlistMain(args, disk, clock, std::cout, [&](const std::string& p) { return FullHostPath(disk, p); });
}
