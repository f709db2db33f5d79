// Running the built server in a station directory.
#include "support/program_runner.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "support/message_files.h"

namespace zlx::test {

bool ProgramRun::Has(const std::string& line) const {
  return std::find(Lines.begin(), Lines.end(), line) != Lines.end();
}

ProgramRun RunProgram(const TempDir& station, const std::vector<std::string>& args, long maxOpenFiles) {
  ProgramRun r;
  int out[2];
  if (pipe(out) != 0) return r;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    if (chdir(station.Path().c_str()) != 0) _exit(127);
    if (maxOpenFiles > 0) {
      rlimit limit{static_cast<rlim_t>(maxOpenFiles), static_cast<rlim_t>(maxOpenFiles)};
      setrlimit(RLIMIT_NOFILE, &limit);
    }
    std::vector<char*> argv{const_cast<char*>(ZLX_BINARY)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(ZLX_BINARY, argv.data());
    _exit(127);
  }
  close(out[1]);
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) r.Output.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return r;
  r.PeakKilobytes = usage.ru_maxrss;
  r.Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.Lines = BodyLines(r.Output);
  return r;
}

}  // namespace zlx::test
