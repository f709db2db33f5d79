// The search's rules that both its walks share: the characters that bound a
// KEYWORD word, the names of the result files and the heading lines of
// their results.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/run.h"
#include "filelists/catalogue.h"
#include "netmail/request.h"

namespace zlx {

// The result file of the k-th entry counted from the newest search command: tmpk.$$$.
std::string ResultFileName(int k);
// True for a name of that form, in any case.
bool IsResultFileName(const std::string& name);
// At the start of a run: removes the result files a run cut short left in
// the current directory, which would otherwise hold their room for good.
void RemoveLeftoverResultFiles(Run& run);
// True for the characters that bound a word for KEYWORD.
bool IsWordSeparator(char c);
// "*** name, address, phone": the line that opens a node's hits.
std::string NodeHeading(std::string_view name, std::string_view address, std::string_view phone);
// The first line of a result file, without its line end.
std::string ResultHeading(const SearchEntry& entry);

}  // namespace zlx
