// How many processors this process may run on, for the work that is spread
// over threads: the web writer's workers and the list check's pieces.
#pragma once

namespace zlx {

// The processors this process may run on (fewer than the machine's when it
// is bound to some, as with taskset); at least 1.
unsigned Processors();

}  // namespace zlx
