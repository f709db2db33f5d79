// The search pass.
#include "service/search.h"

namespace zlx {

std::string ResultFileName(int k) { return "tmp" + std::to_string(k) + ".$$$"; }
void RunSearchPass(Run&, const InboundRequest&, const FileListCatalogue&) {}
bool IsWordMatch(const std::string&, const std::string&) { return false; }
std::string ListDateText(const std::string& date) { return date; }

}  // namespace zlx
