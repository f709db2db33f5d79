// The search commands PROG, WHAT, KEY and KEYWORD, served together in one
// sequential pass over the catalogued lists, each into its own result file.
#pragma once

#include <string>
#include <vector>

#include "core/run.h"
#include "netmail/request.h"
#include "service/catalogue.h"

namespace zlx {

// The result file of the k-th entry counted from the newest search command: tmpk.$$$.
std::string ResultFileName(int k);
// Writes a closed result file for every search entry of the request.
void RunSearchPass(Run& run, const InboundRequest& request, const FileListCatalogue& catalogue);
// The KEYWORD test: the first occurrence of term, bounded by separators.
bool IsWordMatch(const std::string& term, const std::string& text);
// yymmdd as yy/mm/dd.
std::string ListDateText(const std::string& date);

}  // namespace zlx
