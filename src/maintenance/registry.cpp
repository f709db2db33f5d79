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

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

bool IsRegistered(Run& run, const std::string& nodeText) {
  if (FileMissing(run.disk, kRegistryFileName)) return false;
  TextReader reader(run.disk, kRegistryFileName);
  std::string line;
  while (reader.ReadLine(line))
    if (ExtractWord(line, 1) == nodeText) return true;
  return false;
}

void AppendRegistryLine(Run& run, const std::string& line) {
  std::string old;
  if (!FileMissing(run.disk, kRegistryFileName)) {
    InFile in(run.disk, kRegistryFileName);
    for (int c = in.Get(); c >= 0; c = in.Get()) old.push_back(static_cast<char>(c));
  }
  std::size_t eof = old.find('\x1a');
  bool endsClean = old.empty() || old.back() == '\n' || old.back() == '\r';
  if (eof == std::string::npos && endsClean) {
    OutFile out(run.disk, kRegistryFileName, /*append=*/true);
    out.Line(line);
    out.Close();
    return;
  }
  if (eof != std::string::npos) old.resize(eof);
  if (!old.empty() && old.back() != '\n' && old.back() != '\r') old += "\r\n";
  AsideFile file(run.disk, kRegistryFileName, kRegistryTempName);
  file.Out().Write(old);
  file.Out().Line(line);
  file.Commit();
}

bool NumericAddressText(std::string_view text) {
  if (!ValidAddressText(text)) return false;
  std::size_t colon = text.find(':'), slash = text.find('/');
  if (colon == std::string_view::npos || slash == std::string_view::npos || slash < colon) return false;
  std::string_view zone = text.substr(0, colon);
  std::string_view net = text.substr(colon + 1, slash - colon - 1);
  std::string_view rest = text.substr(slash + 1);
  std::size_t dot = rest.find('.');
  std::string_view node = rest.substr(0, dot);
  if (dot != std::string_view::npos && !AllDigits(rest.substr(dot + 1))) return false;
  return AllDigits(zone) && AllDigits(net) && AllDigits(node);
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
  while (reader.ReadLine(line)) {
    for (int n = 1; n <= 2; ++n) {
      std::string word = ExtractWord(line, n);
      if (ValidAddressText(word)) continue;
      run.Say("Bad address in " + name + " - " + word);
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
