// File requests for a node's list through the mailer: flow and request files
// in the outbound directory, or a file-request netmail, and a "File Request."
// message to the sysop of the node asked.
#pragma once

#include <cstdint>
#include <string>

#include "core/address.h"
#include "core/run.h"

namespace zlx {

// A list at most this many days old is not requested again.
constexpr int kFreshListDays = 15;

enum class RequestOutcome {
  Made,       // in the outbound (or by netmail), with the sysop's message
  NotNeeded,  // a fresh list is on hand
  Refused,    // an address that names no node, or no list or outbound name: nothing written
  Deferred,   // the outbound of `from` was busy: kept for the next run
};

// Requests the list of node from the node `from` (the node itself or the one
// it routes its list through), unless a list of node at most 15 days old is on hand.
// The flow and request files are changed only under the busy flag of `from`;
// when another program keeps it, the request is kept in zandrlox.frq for the
// next run, and so is its message to the sysop.
RequestOutcome RequestFileList(Run& run, const NodeAddress& node, const NodeAddress& from);
// The message to the sysop of `from` asking for node's list, under the given number.
void WriteFileRequestMessage(Run& run, const NodeAddress& node, const NodeAddress& from, int16_t number);

}  // namespace zlx
