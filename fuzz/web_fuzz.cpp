// Fuzz target: a member's list of any bytes through the web site's writers.
// Whatever the list's text holds, its node page must be the page of the same
// list with & < > " ' turned into plain letters, but for those five written
// as references: no list byte makes markup. Its catalogue object must read
// back as JSON, and its search index records must keep their nine columns.
// Input: a byte b (the code page is b % 4; the vector loops used are the
// narrowest for b / 4 % 3 == 0, the next for 1 and the widest for 2, at most
// what the processor has), then the list.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "core/vectors.h"
#include "fuzz_station.h"
#include "web/catalogue_json.h"
#include "web/codepage.h"
#include "web/node.h"
#include "web/pages.h"
#include "web/search_index.h"

namespace {

constexpr char kPlain = '~';  // no case, no meaning in a list, a page or a link

bool IsMarkupByte(char c) { return c == '&' || c == '<' || c == '>' || c == '"' || c == '\''; }

// The page with every reference to one of the five written as kPlain.
std::string WithReferencesPlain(const std::string& page) {
  static const char* const kReferences[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&#39;"};
  std::string out;
  out.reserve(page.size());
  for (std::size_t at = 0; at < page.size();) {
    bool replaced = false;
    for (const char* ref : kReferences) {
      const std::string_view r(ref);
      if (page.compare(at, r.size(), r) == 0) {
        out += kPlain;
        at += r.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += page[at++];
  }
  return out;
}

zlx::web::HeldList Held(const zlx::ServerConfig& config, std::string bytes) {
  return zlx::web::HeldList{"0118C001", zlx::JoinPath(config.FileListPath, "0118C001.asf"), std::move(bytes),
                            zlx::DosDateTime{2026, 12, 1, 8, 0, 0}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static zlx::fuzz::Station s;
  const zlx::web::CodePage page = static_cast<zlx::web::CodePage>(data[0] % 4);
  zlx::LimitVectors(static_cast<zlx::VectorLevel>(data[0] / 4 % 3));
  const zlx::web::SiteFacts site{"Fuzz Station", "1:234/1", 1, page, "2026-12-22 12:00"};

  std::string bytes = zlx::fuzz::Bytes(data + 1, size - 1);
  std::string plainBytes = bytes;
  std::replace_if(plainBytes.begin(), plainBytes.end(), IsMarkupByte, kPlain);
  const zlx::web::HeldList list = Held(s.run.config, bytes), plainList = Held(s.run.config, plainBytes);
  const zlx::web::WebNode node = zlx::web::ReadWebNode(list, s.run.config);
  const zlx::web::WebNode plainNode = zlx::web::ReadWebNode(plainList, s.run.config);

  std::string written, plainWritten;
  zlx::web::NodePage(site, node, written);
  zlx::web::NodePage(site, plainNode, plainWritten);
  if (WithReferencesPlain(written) != WithReferencesPlain(plainWritten)) std::abort();

  std::string object;
  zlx::web::CatalogueJsonNode(node, page, object);
  const std::string json = zlx::web::CatalogueJsonHead(site, s.run.zones) + object + zlx::web::CatalogueJsonTail();
  if (!nlohmann::json::accept(json)) std::abort();

  std::string records;
  zlx::web::IndexRecords(node, page, records);
  if (std::count(records.begin(), records.end(), '\x1a') != 9) std::abort();
  return 0;
}
