// Fuzz target: any bytes as a file list are validated, taken in, searched
// and listed; nothing may crash or read past the data.
#include <cstdint>

#include "filelists/catalogue.h"
#include "filelists/intake.h"
#include "filelists/validate.h"
#include "fuzz_station.h"
#include "netmail/reply.h"
#include "service/listings.h"
#include "service/search.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zlx::fuzz::Station s;
  std::string bytes = zlx::fuzz::Bytes(data, size);
  s.disk.Put("netfiles/0118C001.asf", bytes);
  zlx::ValidateFileList(s.run, "0118C001");
  zlx::TakeInFileLists(s.run);
  // The same bytes go straight into the collection under a second name, so the searches and
  // listings below meet them whatever the intake made of the first copy.
  s.disk.Put("filelists/0118C002.asf", bytes);

  zlx::InboundRequest request;
  request.OrigAddress = zlx::NodeAddress{1, 100, 5, 0};
  request.DestAddress = s.run.config.SystemAddress;
  // One term of each kind, the second of them empty, so that an empty search text is tried on
  // every input as well.
  request.SearchList = {{zlx::SearchKind::Prog, "A"}, {zlx::SearchKind::What, ""}, {zlx::SearchKind::Key, "ZIP"}, {zlx::SearchKind::Keyword, "THE"}};
  zlx::FileListCatalogue catalogue = zlx::BuildFileListCatalogue(s.disk, "filelists");
  zlx::RunSearchPass(s.run, request, catalogue);
  zlx::ReplyWriter reply(s.run, request);
  zlx::ListNodesBlock(s.run, reply, request, catalogue);
  zlx::ZonesBlock(s.run, reply, catalogue);
  // The address of the copy stored above: 0118C002 is zone 1, net 18C hexadecimal or 396, node 2.
  zlx::ListMagicBlock(s.run, reply, request, "1:396/2");
  zlx::ListSectionsBlock(s.run, reply, request, "1:396/2");
  zlx::ListAkaBlock(s.run, reply, request, catalogue, "");
  reply.Finish();
  return 0;
}
