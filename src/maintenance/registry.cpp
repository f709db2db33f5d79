// The registry file of nodes whose lists are fetched every month. It is only
// ever appended to; the sysop edits it by hand, so a line of his that lacks its
// line end, or a Ctrl-Z his editor left at the end, must not swallow the line
// a registration adds.
#include "maintenance/registry.h"

#include "core/address.h"
#include "core/files.h"
#include "core/text.h"

namespace zlx {

namespace {

// The registry as this unit of work sees it: with a registration it holds.
std::string RegistryFile(const Run& run) {
  return run.held ? run.held->Current(kRegistryFileName) : std::string(kRegistryFileName);
}

}  // namespace

bool IsRegistered(Run& run, const std::string& nodeText) {
  const std::string path = RegistryFile(run);
  if (FileMissing(run.disk, path)) return false;
  TextReader reader(run.disk, path);
  std::string line;
  while (reader.ReadLine(line))
    if (ExtractWord(line, 1) == nodeText) return true;
  return false;
}

// Within a unit of work (a REGISTER's reply) the registry is written anew
// beside itself and goes in with the reply; on its own the line is appended.
void AppendRegistryLine(Run& run, const std::string& line) {
  std::string old;
  if (const std::string path = RegistryFile(run); !FileMissing(run.disk, path)) {
    InFile in(run.disk, path);
    for (int c = in.Get(); c >= 0; c = in.Get()) old.push_back(static_cast<char>(c));
  }
  std::size_t eof = old.find('\x1a');
  bool endsClean = old.empty() || old.back() == '\n' || old.back() == '\r';
  if (eof == std::string::npos && endsClean && !run.held) {
    OutFile out(run.disk, kRegistryFileName, /*append=*/true);
    out.Line(line);
    out.Close();
    run.disk.Flush(kRegistryFileName);
    return;
  }
  if (eof != std::string::npos) old.resize(eof);
  if (!old.empty() && old.back() != '\n' && old.back() != '\r') old += "\r\n";
  AsideFile file(run.disk, kRegistryFileName, kRegistryTempName, run.held);
  file.Out().Write(old);
  file.Out().Line(line);
  file.Commit();
}

std::string RegistryAddressProblem(std::string_view word) {
  StrictAddress read = ReadStrictAddress(word);
  if (read.Fault != AddressFault::None) return StrictAddressProblem(word);
  if (read.Address.Point != 0) return "it is a point, not a node";
  return {};
}

bool CreateRegistryIfMissing(Run& run) {
  if (!FileMissing(run.disk, kRegistryFileName)) return false;
  OutFile(run.disk, kRegistryFileName).Close();
  return true;
}

bool CheckRegistryFile(Run& run) {
  // A missing registry is no fault; the maintenance makes it, so that a run
  // that stops at start-up leaves nothing behind.
  if (FileMissing(run.disk, kRegistryFileName)) return true;
  const std::string name = UpperCase(kRegistryFileName);
  bool ok = true;
  TextReader reader(run.disk, kRegistryFileName);
  std::string line;
  for (long number = 1; reader.ReadLine(line); ++number) {
    for (int n = 1; n <= 2; ++n) {
      std::string word = ExtractWord(line, n);
      std::string problem = RegistryAddressProblem(word);
      if (problem.empty()) continue;
      run.Say("Bad address in " + name + " - " + word);
      run.Say(RefusedLineText(name, number, line, problem));
      ok = false;
    }
    if (!ExtractWord(line, 3).empty()) {
      run.Say("Line too long in " + name + " - " + line);
      ok = false;
    }
  }
  return ok;
}

}  // namespace zlx
