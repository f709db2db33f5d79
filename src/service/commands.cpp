// A request's entries named back by their words, for the log and for the
// line that says where a cut reply stopped.
#include "service/commands.h"

namespace zlx {

std::string SearchText(const SearchEntry& e) {
  for (const SearchWord& s : kSearchWords)
    if (s.Kind == e.Kind) return e.Term.empty() ? s.Word : std::string(s.Word) + " " + e.Term;
  return e.Term;
}

std::string CommandText(const CommandEntry& e) {
  for (const CommandWord& c : kCommandWords)
    if (c.Code == e.Code) return e.Argument.empty() ? c.Word : std::string(c.Word) + " " + e.Argument;
  return e.Argument;
}

}  // namespace zlx
