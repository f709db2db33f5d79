// Finding the stored messages of a directory and choosing those addressed to
// the server.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/address.h"
#include "core/run.h"

namespace zlx {

struct NumberRange {
  int16_t Lowest = 0;
  int16_t Highest = 0;
};

// The lowest and highest message numbers among the n.msg files of dir (0 and
// 0 when none). Only names n.msg with n a decimal number from 1 to 32767
// (no sign, no leading zero) count.
NumberRange ScanNetmail(Disk& disk, const std::string& dir);
// The message number a file name stands for, or 0 when it is none.
int MessageNumberOf(const std::string& fileName);

bool IsServerName(const ServerConfig& config, const std::string& name);
bool MatchesAka(const std::vector<NodeAddress>& akas, int16_t zone, int16_t net, int16_t node);
bool MatchesNetNode(const ServerConfig& config, const NodeAddress& address);
// True when the message at path is a request to the server.
bool IsForServer(Run& run, const std::string& path);

}  // namespace zlx
