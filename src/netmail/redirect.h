// Zone redirection: a request that reached one of the server's nodes under
// the wrong zone is answered from the right zone.
#pragma once

#include "core/address.h"
#include "core/run.h"

namespace zlx {

void ApplyRedirection(Run& run, NodeAddress& dest, NodeAddress& orig);

}  // namespace zlx
