// The block search pass: the search commands of one request over every
// catalogued list, all terms looked for at once in large blocks of raw bytes.
#pragma once

#include "core/run.h"
#include "netmail/request.h"
#include "service/catalogue.h"
#include "service/search_results.h"
#include "service/term_matcher.h"

namespace zlx {

// Writes the result files as the plain walk does. False, with nothing
// written, when the term matcher could not be built.
bool BlockSearchPass(Run& run, const InboundRequest& request, const FileListCatalogue& catalogue);

}  // namespace zlx
