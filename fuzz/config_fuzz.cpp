// Fuzz target: any bytes as the configuration file, and as the route file.
#include <cstdint>

#include "core/config.h"
#include "fuzz_station.h"
#include "netmail/route.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zlx::fuzz::Station s;
  std::string bytes = zlx::fuzz::Bytes(data, size);
  s.disk.Put("zandrlox.cfg", bytes);
  zlx::ServerConfig config;
  zlx::ZoneList zones;
  zlx::ReadConfigFile(s.disk, s.console, config, zones);
  zlx::CheckServerConfig(s.console, config);
  s.disk.Put("zandrlox.rte", bytes);
  for (zlx::NodeAddress a : {zlx::NodeAddress{1, 396, 1, 0}, zlx::NodeAddress{2, 5, 17, 3}})
    zlx::RouteLookup(s.run, a);
  return 0;
}
