// Fuzz target: any bytes as a file list are validated, taken in, searched
// and listed; nothing may crash or read past the data. The list also arrives
// under a name taken from its header line (a line every reader skips), so
// that names of any form reach the intake and the catalogue. What the run
// leaves must hold: no .asf name in either directory that is not a list's
// is catalogued, and every message written keeps to the continuation rule
// (a bounded number of lines, none longer than two cut values and their
// layout) with no control byte in its body past the server's own kludges.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/text.h"
#include "filelists/catalogue.h"
#include "filelists/format.h"
#include "filelists/intake.h"
#include "filelists/validate.h"
#include "fuzz_station.h"
#include "netmail/message.h"
#include "netmail/reply.h"
#include "service/listings.h"
#include "service/search/pass.h"
#include "service/search/rules.h"

namespace {

// The header line's value (the list's second line), as a file name: bytes
// the disk cannot hold in one name left out, at most 40 of them, and
// ".asf" after it.
std::string NameFromHeader(std::string_view bytes) {
  const std::size_t first = bytes.find('\r');
  if (first == std::string_view::npos || first + 3 >= bytes.size()) return {};
  std::size_t at = first + 1 + (bytes[first + 1] == '\n') + 1;  // past the code byte
  std::string name;
  for (; at < bytes.size() && bytes[at] != '\r' && name.size() < 40; ++at)
    if (bytes[at] != '/' && bytes[at] != '\\' && bytes[at] != '\0') name += bytes[at];
  return name.empty() || name == "." || name == ".." ? std::string() : name + ".asf";
}

// Aborts unless the body of a stored message, after its kludges and up to
// its NUL, keeps to the continuation rule and holds no control byte.
void CheckMessage(const std::string& bytes) {
  if (bytes.size() < zlx::kHeaderSize) std::abort();
  std::string_view text(bytes);
  text.remove_prefix(zlx::kHeaderSize);
  text = text.substr(0, text.find('\0'));
  while (!text.empty() && text.front() == '\x01') {
    const std::size_t end = text.find('\n');
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  std::size_t lines = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    if (line.size() > 2 * zlx::kMaxText + 32) std::abort();
    for (char c : line)
      if (static_cast<unsigned char>(c) < 32) std::abort();
    ++lines;
    at = end + 2;
  }
  if (lines > zlx::kLineBudgetLimit + 16) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zlx::fuzz::Station s;
  s.run.config.MaxReply = 3;
  std::string bytes = zlx::fuzz::Bytes(data, size);
  const std::string odd = NameFromHeader(bytes);
  s.disk.Put("netfiles/0118C001.asf", bytes);
  if (!odd.empty()) s.disk.Put("netfiles/" + odd, bytes);
  zlx::ValidateFileList(s.run, "0118C001");
  zlx::TakeInFileLists(s.run);
  for (const std::string& name : s.disk.ListFiles("netfiles", "asf"))
    if (!zlx::IsListFileName(name) && name.find('\\') == std::string::npos) std::abort();  // not set aside
  s.disk.Put("filelists/0118C002.asf", bytes);
  if (!odd.empty()) s.disk.Put("filelists/" + odd, bytes);

  zlx::InboundRequest request;
  request.OrigAddress = zlx::NodeAddress{1, 100, 5, 0};
  request.DestAddress = s.run.config.SystemAddress;
  request.FromName = zlx::PadField("Joe\r\n\x01TOPT 7", zlx::kNameWidth);
  request.SearchList = {{zlx::SearchKind::Prog, "A"}, {zlx::SearchKind::What, ""}, {zlx::SearchKind::Key, "ZIP"}, {zlx::SearchKind::Keyword, "THE"}};
  zlx::FileListCatalogue catalogue = zlx::BuildFileListCatalogue(s.disk, "filelists");
  for (const std::string& name : catalogue)
    if (!zlx::IsListFileName(name + ".asf")) std::abort();
  zlx::RunSearchPass(s.run, request, catalogue);
  {
    zlx::ReplyWriter reply(s.run, request);
    zlx::ListNodesBlock(s.run, reply, request, catalogue);
    zlx::ZonesBlock(s.run, reply, catalogue);
    zlx::ListMagicBlock(s.run, reply, request, "1:396/2");
    zlx::ListSectionsBlock(s.run, reply, request, "1:396/2");
    zlx::ListAkaBlock(s.run, reply, request, catalogue, "");
    reply.Finish();
  }
  for (const auto& [path, file] : s.disk.Files())
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".msg") == 0) CheckMessage(file);
  return 0;
}
