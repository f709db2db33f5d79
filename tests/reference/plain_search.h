// The plain search walk and the plain reader of a list it stands on: the
// reference the search pass and the web catalogue's reader are held to.
#pragma once

#include <string>
#include <vector>

#include "core/address.h"
#include "core/disk.h"
#include "core/run.h"
#include "filelists/catalogue.h"
#include "netmail/request.h"

namespace zlx {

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

}  // namespace zlx
