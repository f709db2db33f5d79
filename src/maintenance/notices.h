// The notices the periodic maintenance sends to member sysops.
#pragma once

#include <string>

#include "core/address.h"
#include "core/run.h"

namespace zlx {

// To a registered node (its registry text) of which no list is on hand.
void NotifyMissingList(Run& run, const std::string& registeredNode);
// To a node whose list is on hand but which never registered.
void NotifyUnregistered(Run& run, const NodeAddress& node);
// To a node whose list is more than 40 days old; dateText is its yymmdd.
void NotifyOldList(Run& run, const NodeAddress& node, const std::string& dateText);

}  // namespace zlx
