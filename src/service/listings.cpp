// The listing commands.
#include "service/listings.h"

namespace zlx {

void ListNodesBlock(Run&, ReplyWriter&, const InboundRequest&, const FileListCatalogue&) {}
void ZonesBlock(Run&, ReplyWriter&, const FileListCatalogue&) {}
void ListMagicBlock(Run&, ReplyWriter&, const InboundRequest&, const std::string&) {}
void ListSectionsBlock(Run&, ReplyWriter&, const InboundRequest&, const std::string&) {}
void ListAkaBlock(Run&, ReplyWriter&, const InboundRequest&, const FileListCatalogue&, const std::string&) {}

}  // namespace zlx
