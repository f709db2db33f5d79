// The registry zandrlox.reg of nodes whose lists are fetched every month, and
// the REGISTER command that adds to it.
#pragma once

#include <string>
#include <string_view>

#include "core/run.h"
#include "netmail/reply.h"
#include "netmail/request.h"

namespace zlx {

inline constexpr const char* kRegistryFileName = "zandrlox.reg";
// The registry is rewritten under this name when a line cannot simply be appended.
inline constexpr const char* kRegistryTempName = "zandrreg.$$$";

// The REGISTER block: refusals, or the registry line and a first file request.
void RegisterBlock(Run& run, ReplyWriter& reply, const InboundRequest& request, const std::string& argument);
// Start-up check: creates a missing registry; every bad word or line is a console line.
bool CheckRegistryFile(Run& run);

// True when text is a well-formed address whose every part is a number
// (zone:net/node with an optional .point, digits only): only such an address
// may be registered or asked for a list, since outbound and list names are
// formed from it.
bool NumericAddressText(std::string_view text);
// Creates an empty registry when it is missing; true when it had to be created.
bool CreateRegistryIfMissing(Run& run);

}  // namespace zlx
