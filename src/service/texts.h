// The sysop's help, registration-information and message-of-the-day texts.
#pragma once

#include "core/run.h"

namespace zlx {

inline constexpr const char* kHelpFileName = "zandrhlp.txt";
inline constexpr const char* kInfoFileName = "zandrreg.txt";

// The start-up check of every file a run needs: help and information texts,
// then the registry. Prints a line for each problem; true when all pass.
bool CheckStartupFiles(Run& run);

}  // namespace zlx
