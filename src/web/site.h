// Writing the whole site for a station: pages, search index, catalogue.json
// and the static files, either into a directory beside the target which then
// takes the target's place, or as a rewrite of the site in place that puts
// its shared files in place once the files they name are there, so a web
// server never serves half a site.
#pragma once

#include <string>

#include "core/run.h"
#include "web/codepage.h"

namespace zlx::web {

struct SiteOptions {
  std::string OutputDir;
  CodePage Page = CodePage::Cp437;
  // Every node made anew, nothing kept from the site before.
  bool KeepNothing = false;
};

// What a finished writing reports.
struct SiteReport {
  long Nodes = 0;
  long Files = 0;
  long KeptNodes = 0;          // nodes whose page and pieces came from the site before
  std::size_t IndexBytes = 0;  // search-index.js as written
};

// The file that marks a directory as a site this program wrote and may replace.
inline constexpr const char* kSiteMark = ".zanderlox-web";

// Reads the station's file lists (run.config already read and checked) and
// puts the new site in place. A node whose list is as it was when the site
// in place was written keeps its page and piece file where they lie, and its
// JSON and index entry; only the other nodes' files and the shared ones are
// written. Throws SiteRefused when the output directory
// holds files this program did not write, or its parent is missing or may
// not be written; file failures throw DosError.
SiteReport WriteSite(Run& run, const SiteOptions& options);

struct SiteRefused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace zlx::web
