// Fuzz target: any bytes as a stored message in the netmail directory go
// through the selection test, the request parser and the dispatcher.
#include <cstdint>

#include "fuzz_station.h"
#include "netmail/request.h"
#include "netmail/scan.h"
#include "service/commands.h"
#include "service/dispatch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zlx::fuzz::Station s;
  s.disk.Put("netmail/1.msg", zlx::fuzz::Bytes(data, size));
  s.run.counter = 1;
  if (zlx::IsForServer(s.run, "netmail\\1.msg")) {
    zlx::InboundRequest request = zlx::ParseRequest(s.run, "netmail\\1.msg", zlx::kRequestWords);
    if (request.SearchList.size() + request.CommandList.size() < 64)
      zlx::ServeRequest(s.run, request, {});
  }
  return 0;
}
