// Running the built server as a sysop's batch file does: as a separate
// process, with a station as its working directory.
#pragma once

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace zlx::test {

// What one run left on its standard output, and its exit code.
struct ProgramRun {
  int Code = -1;
  std::string Output;
  std::vector<std::string> Lines;  // split at CR LF
  long PeakKilobytes = 0;          // the child's peak resident memory
  bool Has(const std::string& line) const;
};

// Runs command[0] (a full path) with the arguments after it in dir (the
// current directory when empty), collecting its standard output; standard
// error goes nowhere when discardErrors. maxOpenFiles > 0 limits the files
// the process may hold open.
ProgramRun RunCommand(const std::vector<std::string>& command, const std::string& dir, long maxOpenFiles = 0,
                      bool discardErrors = false);

// Runs the built program with the station as its working directory; when
// maxOpenFiles > 0 the process may hold no more files open than that.
ProgramRun RunProgram(const TempDir& station, const std::vector<std::string>& args = {},
                      long maxOpenFiles = 0);

}  // namespace zlx::test
