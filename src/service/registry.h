// The registry zandrlox.reg of nodes whose lists are fetched every month, and
// the REGISTER command that adds to it.
#pragma once

#include <string>

#include "core/run.h"
#include "netmail/reply.h"
#include "netmail/request.h"

namespace zlx {

inline constexpr const char* kRegistryFileName = "zandrlox.reg";

// The REGISTER block: refusals, or the registry line and a first file request.
void RegisterBlock(Run& run, ReplyWriter& reply, const InboundRequest& request, const std::string& argument);
// Start-up check: creates a missing registry; every bad word or line is a console line.
bool CheckRegistryFile(Run& run);

}  // namespace zlx
