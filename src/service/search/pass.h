// The search pass: the search commands PROG, WHAT, KEY and KEYWORD of one
// request over every catalogued list, all terms looked for at once in large
// blocks of raw bytes.
#pragma once

#include <cstddef>

#include "core/run.h"
#include "netmail/request.h"
#include "filelists/catalogue.h"
#include "service/search/results.h"

namespace zlx {

// How much of a list is held at once: the block read from the file (at least
// one whole file entry of cut values, about 1 KB) and the most items decided
// in one scan of it; and how far ahead the walk looks for a candidate before
// it passes over the entries that hold none.
struct BlockSizes {
  std::size_t BlockBytes = 1 << 18;
  std::size_t ItemsPerRound = 1 << 13;
  std::size_t LookAhead = 1 << 16;
  // Lists walked side by side on threads of their own; 1 walks them one
  // after another on the run's thread. A walker hands its hits over about
  // this many bytes at a time, and the walkers ahead of the run's thread
  // hold no more than sixteen such pieces between them.
  unsigned Walkers = 1;
  std::size_t HandOverBytes = 128 << 10;
};

// Threads that walk the lists of a search side by side: one per processor,
// up to three (more gain nothing: the run's thread taking their hits in
// turn is then the slower, and each costs about 1.5 MB); on one processor
// the run's thread walks them itself.
constexpr unsigned SearchWalkersFor(unsigned processors) { return processors > 3 ? 3 : processors > 1 ? processors : 1; }

// Writes the result files as the plain walk does.
void BlockSearchPass(Run& run, const InboundRequest& request, const FileListCatalogue& catalogue,
                     const BlockSizes& sizes = BlockSizes(), ResultHold* hold = nullptr);

// Writes a closed result file for every search entry of the request: element i
// of the SearchList (message order) gets ResultFileName(N - i). Every list is
// read once, whatever the number of entries, and only one result file is open
// at a time, so a request with thousands of searches needs no more handles.
// Lists are read in large blocks and all terms are looked for at once; with
// more than one processor, over a disk threads may share, the lists are
// walked side by side and their hits taken in catalogue order.
// Given a hold (results.h), the results that fit in memory are left
// there instead, and only the others get their result file.
void RunSearchPass(Run& run, const InboundRequest& request, const FileListCatalogue& catalogue,
                   ResultHold* hold = nullptr);

}  // namespace zlx
