// The request dispatcher.
#include "service/dispatch.h"

#include "netmail/reply.h"

namespace zlx {

void ServeRequest(Run& run, InboundRequest& request, const FileListCatalogue&) {
  ReplyWriter reply(run, request);
  reply.Finish();
}

}  // namespace zlx
