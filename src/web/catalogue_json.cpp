// Writing catalogue.json. Texts are UTF-8 from the stated code page; the
// list's own texts are kept as written beside any value read from them.
#include "web/catalogue_json.h"

#include "core/text.h"
#include "netmail/message.h"
#include "web/escape.h"

namespace zlx::web {

namespace {

bool AllDigits(const std::string& text) {
  if (text.empty() || text.size() > 15) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

std::string IsoDate(const std::string& date) {
  if (date.size() != 6 || !AllDigits(date)) return "";
  int yy = std::stoi(date.substr(0, 2)), mm = std::stoi(date.substr(2, 2)), dd = std::stoi(date.substr(4, 2));
  if (mm < 1 || mm > 12 || dd < 1 || dd > 31) return "";
  return std::string(yy < 80 ? "20" : "19") + date.substr(0, 2) + "-" + date.substr(2, 2) + "-" + date.substr(4, 2);
}

CatalogueJsonWriter::CatalogueJsonWriter(Disk& disk, const std::string& path, const SiteFacts& site,
                                         const ZoneList& zones)
    : out_(disk, path), page_(site.Page) {
  out_.Write("{\n\"format\": \"zanderlox-catalogue\",\n\"version\": 1,\n\"generator\": " +
             Json(std::string("zanderlox-web ") + kVersion) + ",\n\"written\": " + Json(site.Written) +
             ",\n\"station\": {\"title\": " + Json(site.Title) + ", \"address\": " + Json(site.StationAddress) +
             ", \"zone\": " + IntText(site.StationZone) + "},\n\"codepage\": " + Json(CodePageName(site.Page)) +
             ",\n\"zones\": [");
  bool first = true;
  for (const ZoneEntry& z : zones) {
    out_.Write(std::string(first ? "\n" : ",\n") + "  {\"zone\": " + Json(ToUtf8(z.ZoneText, page_)) +
               ", \"description\": " + Json(ToUtf8(z.Description, page_)) +
               ", \"nodes\": " + IntText(z.NodeCount) + "}");
    first = false;
  }
  out_.Write("\n],\n\"nodes\": [");
}

void CatalogueJsonWriter::AddNode(const WebNode& node) {
  auto text = [&](const std::string& bytes) { return Json(ToUtf8(bytes, page_)); };
  std::string akas;
  for (auto it = node.Akas.rbegin(); it != node.Akas.rend(); ++it)
    akas += (akas.empty() ? "" : ", ") + Json(AddressText(*it));
  std::string s = std::string(first_ ? "\n" : ",\n") + "{\"list\": " + Json(node.ListName) +
                  ", \"page\": " + Json(node.PageName()) + ", \"address\": " + Json(AddressText(node.Main)) +
                  ", \"listed_as\": " + Json(node.Listing.Address) + ", \"akas\": [" + akas + "]" +
                  ", \"name\": " + text(node.Name) + ", \"phone\": " + text(node.Phone) +
                  ", \"list_date\": " + Json(IsoDate(node.Listing.Date)) +
                  ", \"files\": " + IntText(node.FileCount()) + ",\n \"magic\": [";
  bool first = true;
  for (const MagicName& m : node.Magic) {
    s += std::string(first ? "" : ", ") + "{\"name\": " + text(m.Name) + ", \"description\": " +
         text(m.Description) + "}";
    first = false;
  }
  s += "],\n \"sections\": [";
  first = true;
  for (const ListedSection& sec : node.Sections) {
    s += std::string(first ? "\n" : ",\n") + "  {\"name\": " + text(sec.Name) + ", \"files\": [";
    bool firstFile = true;
    for (const ListedFile& f : sec.Files) {
      s += std::string(firstFile ? "\n" : ",\n") + "   {\"name\": " + text(f.Name) + ", \"length\": " +
           text(f.Length) + ", \"bytes\": " + (AllDigits(f.Length) ? std::to_string(std::stoll(f.Length)) : std::string("null")) +
           ", \"date\": " + text(f.Date) + ", \"day\": " + Json(IsoDate(f.Date)) +
           ", \"description\": " + text(f.Description) + "}";
      firstFile = false;
    }
    s += "]}";
    first = false;
  }
  s += "]}";
  out_.Write(s);
  first_ = false;
}

void CatalogueJsonWriter::Close() {
  out_.Write("\n]\n}\n");
  out_.Close();
}

}  // namespace zlx::web
