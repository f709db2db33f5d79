// The sysop's help, registration-information and message-of-the-day texts,
// copied into replies byte for byte.
#pragma once

#include "core/run.h"
#include "netmail/reply.h"

namespace zlx {

inline constexpr const char* kHelpFileName = "zandrhlp.txt";
inline constexpr const char* kInfoFileName = "zandrreg.txt";

void HelpBlock(Run& run, ReplyWriter& reply);
void InfoBlock(Run& run, ReplyWriter& reply);
// At the head of every reply when a MOTD file is configured; not counted.
void MotdBlock(Run& run, ReplyWriter& reply);
// The start-up check of every file a run needs: help and information texts,
// then the registry. Prints a line for each problem; true when all pass.
bool CheckStartupFiles(Run& run);

}  // namespace zlx
