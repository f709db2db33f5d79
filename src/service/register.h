// The REGISTER command: refusals, or the registry line and a first file request.
#pragma once

#include <string>

#include "core/run.h"
#include "netmail/reply.h"
#include "netmail/request.h"

namespace zlx {

// The REGISTER block: refusals, or the registry line and a first file request.
void RegisterBlock(Run& run, ReplyWriter& reply, const InboundRequest& request, const std::string& argument);

}  // namespace zlx
