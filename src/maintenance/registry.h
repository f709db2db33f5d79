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
// Why a word may not stand in the registry, as a phrase; empty when it may.
// The registered node and the node its list comes from are both plain nodes
// read strictly: a point has no list of its own, nor outbound files. The
// start-up check, the monthly requests and REGISTER all ask this, so that
// the server never writes a line its next start refuses.
std::string RegistryAddressProblem(std::string_view word);
// Creates an empty registry when it is missing; true when it had to be created.
bool CreateRegistryIfMissing(Run& run);
// True when some registry line's first word is the node's text.
bool IsRegistered(Run& run, const std::string& nodeText);
// Appends one line. When the file ends in a Ctrl-Z or without a line end,
// it is rewritten aside instead: the text before the Ctrl-Z, a line end, the
// new line.
void AppendRegistryLine(Run& run, const std::string& line);

}  // namespace zlx
