// Writing catalogue.json. Texts are UTF-8 from the stated code page and are
// kept as the list writes them; only the node's list date is read as a date.
#include "web/catalogue_json.h"

#include "core/text.h"
#include "core/version.h"
#include "web/escape.h"

namespace zlx::web {

namespace {

// Builds catalogue.json as text in three steps that must run in order: the head opens the object
// and leaves its "nodes" array open, each node adds one object, and the tail closes both. The
// caller puts the separator between nodes. Json quotes a whole string, while the code page's byte
// table converts and escapes list bytes in one pass and leaves the quotation marks to the code
// here. An empty text does not count as digits.
bool AllDigits(const std::string& text) {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return !text.empty();
}

}  // namespace

// The length and digit tests come first, so std::stoi cannot throw. "791231" gives 2079-12-31 and
// "800101" gives 1980-01-01; month 13 or day 00 gives an empty string.
std::string IsoDate(const std::string& date) {
  if (date.size() != 6 || !AllDigits(date)) return "";
  int yy = std::stoi(date.substr(0, 2)), mm = std::stoi(date.substr(2, 2)), dd = std::stoi(date.substr(4, 2));
  if (mm < 1 || mm > 12 || dd < 1 || dd > 31) return "";
  return std::string(yy < 80 ? "20" : "19") + date.substr(0, 2) + "-" + date.substr(2, 2) + "-" + date.substr(4, 2);
}

std::string CatalogueJsonHead(const SiteFacts& site, const ZoneList& zones) {
  const ByteTable& json = TablesFor(site.Page).Json;
  // The order in "file_fields" is the key to the bare arrays CatalogueJsonNode writes, so the two
  // must change together.
  std::string s = "{\n\"format\": \"zanderlox-catalogue\",\n\"version\": 2,\n\"generator\": " +
                  Json(std::string("zanderlox-web ") + kVersion) + ",\n\"written\": " + Json(site.Written) +
                  ",\n\"station\": {\"title\": " + Json(site.Title) + ", \"address\": " + Json(site.StationAddress) +
                  ", \"zone\": " + IntText(site.StationZone) + "},\n\"codepage\": " + Json(CodePageName(site.Page)) +
                  ",\n\"file_fields\": [\"name\", \"length\", \"date\", \"description\"],\n\"zones\": [";
  bool first = true;
  for (const ZoneEntry& z : zones) {
    s += first ? "\n  {\"zone\": \"" : ",\n  {\"zone\": \"";
    json.Append(s, z.ZoneText);
    s += "\", \"description\": \"";
    json.Append(s, z.Description);
    s += "\", \"nodes\": " + IntText(z.NodeCount) + "}";
    first = false;
  }
  return s + "\n],\n\"nodes\": [\n";
}

void CatalogueJsonNode(const WebNode& node, CodePage page, std::string& s) {
  const ByteTable& json = TablesFor(page).Json;
  std::size_t bytes = 4096;
  for (const ListedSection& sec : node.Sections)
    for (const ListedFile& f : sec.Files)
      bytes += f.Name.size() + f.Length.size() + f.Date.size() + f.Description.size() + 16;
  s.clear();
  s.reserve(bytes + bytes / 16);
  auto text = [&](const char* before, const std::string& bytes) {
    s += before;
    s += '"';
    json.Append(s, bytes);
    s += '"';
  };
  std::string akas;
  for (auto it = node.Akas.rbegin(); it != node.Akas.rend(); ++it) {
    if (!akas.empty()) akas += ", ";
    akas += Json(AddressText(*it));
  }
  // The list name is a file's name, and may hold any byte: it goes through
  // the code page like every text from the list, so the file stays UTF-8.
  text("{\"list\": ", node.ListName);
  text(", \"page\": ", node.PageName());
  s += ", \"address\": " + Json(AddressText(node.Main)) + ", \"listed_as\": " + Json(node.Listing.Address) +
       ", \"akas\": [" + akas + "]";
  text(", \"name\": ", node.Name);
  text(", \"phone\": ", node.Phone);
  s += ", \"list_date\": " + Json(IsoDate(node.Listing.Date)) + ", \"files\": " + IntText(node.FileCount()) +
       ",\n \"magic\": [";
  bool firstItem = true;
  for (const MagicName& m : node.Magic) {
    text(firstItem ? "{\"name\": " : ", {\"name\": ", m.Name);
    text(", \"description\": ", m.Description);
    s += "}";
    firstItem = false;
  }
  s += "],\n \"sections\": [";
  firstItem = true;
  for (const ListedSection& sec : node.Sections) {
    text(firstItem ? "\n  {\"name\": " : ",\n  {\"name\": ", sec.Name);
    s += ", \"files\": [";
    bool firstFile = true;
    // A file is an array in the order of "file_fields": a third of the
    // bytes of an object with its keys, for hundreds of thousands of files.
    for (const ListedFile& f : sec.Files) {
      s += firstFile ? "\n[\"" : ",\n[\"";
      json.Append(s, f.Name, f.Plain);
      s += "\",\"";
      json.Append(s, f.Length, f.Plain);
      s += "\",\"";
      json.Append(s, f.Date, f.Plain);
      s += "\",\"";
      json.Append(s, f.Description, f.Plain);
      s += "\"]";
      firstFile = false;
    }
    s += "]}";
    firstItem = false;
  }
  s += "]}";
}

std::string CatalogueJsonTail() { return "\n]\n}\n"; }

}  // namespace zlx::web
