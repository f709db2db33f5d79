// The registry zandrlox.reg of nodes whose lists are fetched every month:
// one line per node, its address and the node its list is requested from.
#pragma once

#include <string>
#include <string_view>

#include "core/run.h"

namespace zlx {

inline constexpr const char* kRegistryFileName = "zandrlox.reg";
// The registry is rewritten under this name when a line cannot simply be appended.
inline constexpr const char* kRegistryTempName = "zandrreg.$$$";

// Start-up check: creates a missing registry; every bad word or line is a console line.
bool CheckRegistryFile(Run& run);
// True when text is a well-formed address whose every part is a number
// (zone:net/node with an optional .point, digits only): only such an address
// may be registered or asked for a list, since outbound and list names are
// formed from it.
bool NumericAddressText(std::string_view text);
// Creates an empty registry when it is missing; true when it had to be created.
bool CreateRegistryIfMissing(Run& run);
// True when some registry line's first word is the node's text.
bool IsRegistered(Run& run, const std::string& nodeText);
// Appends one line. When the file ends in a Ctrl-Z or without a line end,
// it is rewritten aside instead: the text before the Ctrl-Z, a line end, the
// new line.
void AppendRegistryLine(Run& run, const std::string& line);

}  // namespace zlx
