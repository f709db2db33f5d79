// Test-only: in-memory requests and lists of numbered files.
#include "support/requests.h"

#include "core/address.h"
#include "filelists/format.h"
#include "support/station.h"

namespace zlx::test {

// Builds its results purely in memory: RequestWith pads the name to 36 bytes (8 + 28 NULs) and the
// subject to 72 (3 + 69), then moves the caller's lists in, while ListOfFiles gathers typed lines
// and leaves their byte form to EncodeList.
InboundRequest RequestWith(std::vector<SearchEntry> searches, std::vector<CommandEntry> commands) {
  InboundRequest r;
  r.FromName = std::string("Joe User") + std::string(28, '\0');
  r.Subject = std::string("req") + std::string(69, '\0');
  r.OrigAddress = ParseAddress("1:100/5");
  r.DestAddress = ParseAddress("1:396/1");
  r.SearchList = std::move(searches);
  r.CommandList = std::move(commands);
  return r;
}

std::string ListOfFiles(int count) {
  std::vector<ListLine> lines = {{LineOs, "A"},   {LineHeader, "h"}, {LineAddress, "1:396/17"},
                                 {LineName, "Lst"}, {LinePhone, "5"},  {LineSection, "S"}};
  // Four lines per file follow the six opening ones: a count of 2 gives 6 + 8 = 14 lines, and 0
  // leaves the section empty.
  for (int i = 1; i <= count; ++i) {
    lines.push_back({LineFileName, "FILE" + std::to_string(i) + ".ZIP"});
    lines.push_back({LineFileLength, "1"});
    lines.push_back({LineFileDate, "930101"});
    lines.push_back({LineDescription, "d"});
  }
  return EncodeList(lines);
}

}  // namespace zlx::test
