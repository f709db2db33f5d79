// The search's rules: what a KEYWORD hit is, the names of the result files
// and the heading lines of their results.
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
class ResultHold;
// The same results by the plain line-by-line walk: the reference of the fast pass.
void RunPlainSearchPass(Run& run, const InboundRequest& request, const FileListCatalogue& catalogue,
                        ResultHold* hold = nullptr);
// What a list holds, handed over in the order the search reads it.
class ListItems {
 public:
  virtual ~ListItems() = default;
  // The node: the address line (the ListName's node when it is missing), the
  // AKA lines with the last one first, the name as written and the telephone.
  virtual void Node(const NodeAddress& main, const std::vector<NodeAddress>& akas, const std::string& name,
                    const std::string& phone) = 0;
  virtual void Magic(const std::string& name, const std::string& description) = 0;
  virtual void Section(const std::string& name) = 0;
  virtual void File(const std::string& name, const std::string& length, const std::string& date,
                    const std::string& description) = 0;
};
// Reads one list as the search does and hands its items over; another
// reader (the web catalogue) sees exactly what the search tests.
void ReadListItems(Disk& disk, const std::string& path, const std::string& listName, ListItems& items);

// The KEYWORD test: the first occurrence of term, bounded by separators.
bool IsWordMatch(const std::string& term, const std::string& text);
// True for the characters that bound a word for KEYWORD.
bool IsWordSeparator(char c);
// "*** name, address, phone": the line that opens a node's hits.
std::string NodeHeading(std::string_view name, std::string_view address, std::string_view phone);
// The first line of a result file, without its line end.
std::string ResultHeading(const SearchEntry& entry);

}  // namespace zlx
