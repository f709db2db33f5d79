// The search commands PROG, WHAT, KEY and KEYWORD, served together in one
// sequential pass over the catalogued lists, each into its own result file.
#pragma once

#include <string>
#include <vector>

#include "core/run.h"
#include "filelists/catalogue.h"
#include "netmail/request.h"

namespace zlx {

// The result file of the k-th entry counted from the newest search command: tmpk.$$$.
std::string ResultFileName(int k);
// Writes a closed result file for every search entry of the request: element i
// of the SearchList (message order) gets ResultFileName(N - i). Every list is
// read once, whatever the number of entries, and only one result file is open
// at a time, so a request with thousands of searches needs no more handles.
void RunSearchPass(Run& run, const InboundRequest& request, const FileListCatalogue& catalogue);
// The KEYWORD test: the first occurrence of term, bounded by separators.
bool IsWordMatch(const std::string& term, const std::string& text);
// True for the characters that bound a word for KEYWORD.
bool IsWordSeparator(char c);
// The first line of a result file, without its line end.
std::string ResultHeading(const SearchEntry& entry);

}  // namespace zlx
