// Running the built server in a station directory.
#include "support/program_runner.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "support/message_files.h"

namespace zlx::test {

// Runs a command as a child process and collects its output, exit code and peak memory. RunProgram
// puts ZLX_BINARY before the arguments and hands over to RunCommand, which forks, reads the pipe
// to its end, and then waits.
bool ProgramRun::Has(const std::string& line) const {
  return std::find(Lines.begin(), Lines.end(), line) != Lines.end();
}

ProgramRun RunCommand(const std::vector<std::string>& command, const std::string& dir, long maxOpenFiles,
                      bool discardErrors) {
  ProgramRun r;
  int out[2];
  if (pipe(out) != 0) return r;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    if (discardErrors)
      if (FILE* null = std::freopen("/dev/null", "w", stderr)) (void)null;
    // _exit ends the child without flushing stdio buffers copied from the parent.
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
    if (maxOpenFiles > 0) {
      rlimit limit{static_cast<rlim_t>(maxOpenFiles), static_cast<rlim_t>(maxOpenFiles)};
      setrlimit(RLIMIT_NOFILE, &limit);
    }
    std::vector<char*> argv;
    for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // While the parent held this end open, the read loop would never see the end of the output.
  close(out[1]);
  char buffer[65536];
  // Reading comes before waiting, since a child blocked on a full pipe would never exit.
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) r.Output.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return r;
  r.PeakKilobytes = usage.ru_maxrss;
  // A child ended by a signal gives -1.
  r.Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.Lines = BodyLines(r.Output);
  return r;
}

ProgramRun RunProgram(const TempDir& station, const std::vector<std::string>& args, long maxOpenFiles) {
  std::vector<std::string> command{ZLX_BINARY};
  command.insert(command.end(), args.begin(), args.end());
  return RunCommand(command, station.Path(), maxOpenFiles);
}

}  // namespace zlx::test
