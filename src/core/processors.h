// How many processors this process may run on, for the work that is spread
// over threads: the web writer's workers and the list check's pieces.
#pragma once

#include <algorithm>
#include <cstddef>

namespace zlx {

// The processors this process may run on (fewer than the machine's when it
// is bound to some, as with taskset); at least 1.
unsigned Processors();

// The memory that work spread over threads may take beside what a run holds
// anyway: the search's walkers (each with its block, its items and its own
// copy of the term tables, beside the request's own) and the list check's
// pieces (each with its block, its messages and its share of the mapped
// list) are counted against it, so that a run stays under 16 MB on any
// number of processors, whatever the request or the list.
inline constexpr std::size_t kThreadWorkBudget = std::size_t{8} << 20;

// Of wanted threads that each take eachBytes, as many as the budget holds
// once spentBytes of it are taken; at least one, the run's own thread.
constexpr std::size_t ThreadsWithinBudget(std::size_t wanted, std::size_t eachBytes, std::size_t spentBytes = 0) {
  const std::size_t left = spentBytes < kThreadWorkBudget ? kThreadWorkBudget - spentBytes : 0;
  return std::max<std::size_t>(1, std::min(wanted, left / std::max<std::size_t>(eachBytes, 1)));
}

}  // namespace zlx
