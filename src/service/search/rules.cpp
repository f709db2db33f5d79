// The search's rules that both its walks share: the characters that bound a
// KEYWORD word, the result files' names and the heading lines of results.
#include "service/search/rules.h"

#include "core/text.h"

namespace zlx {

std::string ResultFileName(int k) { return "tmp" + std::to_string(k) + ".$$$"; }

bool IsResultFileName(const std::string& name) {
  const std::size_t dot = name.find('.');
  if (dot == std::string::npos || dot <= 3 || name.substr(dot) != ".$$$" ||
      UpperCase(name.substr(0, 3)) != "TMP")
    return false;
  for (std::size_t i = 3; i < dot; ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

void RemoveLeftoverResultFiles(Run& run) {
  for (const std::string& name : run.disk.ListFiles("", "$$$")) {
    if (!IsResultFileName(name)) continue;
    run.disk.Remove(name);
    run.Say("Removed " + name + ", a search result an interrupted run left.");
    run.Log("Removed search result " + name + " left by an interrupted run.");
  }
}

bool IsWordSeparator(char ch) {
  unsigned char c = static_cast<unsigned char>(ch);
  return (c >= 32 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 97) ||
         (c >= 123 && c <= 125);
}

// The node's name, address and phone come from its list, and the term from
// the request: both are shown with their control bytes cleaned.
std::string NodeHeading(std::string_view name, std::string_view address, std::string_view phone) {
  std::string heading = "*** ";
  AppendClean(heading, name);
  heading += ", ";
  AppendClean(heading, address);
  heading += ", ";
  AppendClean(heading, phone);
  return heading;
}

std::string ResultHeading(const SearchEntry& entry) {
  static const char* const kLabels[] = {"", "PROG ", "WHAT ", "KEY ", "KEYWORD "};
  const int kind = static_cast<int>(entry.Kind);
  const char* label = kind >= 1 && kind <= 4 ? kLabels[kind] : "";
  return std::string(">>> Search result for: ") + label + CleanText(entry.Term);
}

}  // namespace zlx
