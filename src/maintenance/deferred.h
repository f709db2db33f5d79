// File requests kept for a later run because the node's outbound was busy:
// zandrlox.frq, one line per request, the node whose list is wanted and the
// node it is asked from.
#pragma once

#include <string>
#include <vector>

#include "core/address.h"
#include "core/run.h"

namespace zlx {

inline constexpr char kDeferredFileName[] = "zandrlox.frq";
inline constexpr char kDeferredTempName[] = "zandrfrq.$$$";

struct DeferredRequest {
  NodeAddress Wanted;
  NodeAddress From;
  bool operator==(const DeferredRequest&) const = default;
};

// The requests kept; lines that name no two addresses are left out.
std::vector<DeferredRequest> ReadDeferredRequests(Run& run);
// Keeps a request for the next run (once, however often it is kept).
void DeferRequest(Run& run, const DeferredRequest& request);
// Makes every kept request again; those made are dropped from the file,
// which goes when it holds none.
void RetryDeferredRequests(Run& run);

}  // namespace zlx
