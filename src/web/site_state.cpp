// The mark file of a site as text: one "key value..." line per fact, the
// settings in hexadecimal so that no byte of a title can break a line.
#include "web/site_state.h"

#include <sstream>

#include "core/text.h"

namespace zlx::web {

namespace {

// Turns a SiteState into lines of text and back, with SiteStateText and ReadSiteState as mirror
// images: a field added, dropped or moved in one must change the same way in the other. Free texts
// pass through Hex or Word going out and Unhex or FromWord coming in, numbers as plain decimals
// between blanks. The reader goes by the first word of each line and passes over keys it does not
// know. This line is passed over so too: its "Written" differs from the key "written" by the
// capital.
const char kMarkLine[] =
    "Written by zanderlox-web: the files of this directory are replaced each time the site is written.\r\n";

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  // Unsigned, since a negative char would index before the table; the byte 0xE9 becomes "e9".
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

std::optional<std::string> Unhex(const std::string& hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const std::string pair = hex.substr(i, 2);
    // Checked before stoi, which throws on "zz" and would take a sign or a blank, as in "+5".
    if (pair.find_first_not_of("0123456789abcdef") != std::string::npos) return std::nullopt;
    out += static_cast<char>(std::stoi(pair, nullptr, 16));
  }
  return out;
}

// A text that may be empty or hold blanks, as one word.
std::string Word(const std::string& text) { return "x" + Hex(text); }

// The leading x keeps an empty text visible as the word "x"; without it the fields after it would
// move up by one when read.
std::optional<std::string> FromWord(const std::string& word) {
  if (word.empty() || word[0] != 'x') return std::nullopt;
  return Unhex(word.substr(1));
}

// Six unpadded numbers, such as "1996 3 7 0 5 0", which the node line's reader takes back one by
// one.
std::string StampText(const DosDateTime& t) {
  std::ostringstream s;
  s << t.Year << ' ' << t.Month << ' ' << t.Day << ' ' << t.Hour << ' ' << t.Minute << ' ' << t.Second;
  return s.str();
}

}  // namespace

std::string SiteStateText(const SiteState& state) {
  std::ostringstream s;
  s << kMarkLine << "settings " << Hex(state.Settings) << "\r\nwritten " << state.WrittenAt << "\r\nfiles "
    << state.JsonFileBytes << ' ' << state.IndexFileBytes << ' ' << state.GramNodes << "\r\ngrams";
  for (const std::string& tag : state.GramTags) s << ' ' << Word(tag);
  s << "\r\n";
  for (const auto& [name, n] : state.Nodes)
    s << "node " << name << ' ' << n.ListBytes << ' ' << StampText(n.ListStamp) << ' ' << n.JsonAt << ' '
      << n.JsonBytes << ' ' << n.IndexBytes << ' ' << n.Files << ' ' << Word(n.Listing.Address)
      << ' ' << Word(n.Listing.Name) << ' ' << Word(n.Listing.Date) << ' ' << n.Listing.AkaCount << ' ' << n.GramsAt
      << ' ' << Word(n.PieceTag) << "\r\n";
  return s.str();
}

std::optional<SiteState> ReadSiteState(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  SiteState state;
  bool settings = false, written = false, grams = false;
  while (std::getline(in, line)) {
    // getline cuts at the line feed only, so the carriage return is still there.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "settings") {
      std::string hex;
      words >> hex;
      auto bytes = Unhex(hex);
      if (!bytes) return std::nullopt;
      state.Settings = *bytes;
      settings = true;
    } else if (key == "written") {
      if (!(words >> state.WrittenAt)) return std::nullopt;
      written = true;
    } else if (key == "files") {
      if (!(words >> state.JsonFileBytes >> state.IndexFileBytes >> state.GramNodes)) return std::nullopt;
    } else if (key == "grams") {
      // A line with no tags is valid and still counts as seen.
      for (std::string word; words >> word;) {
        auto tag = FromWord(word);
        if (!tag) return std::nullopt;
        state.GramTags.push_back(*tag);
      }
      grams = true;
    } else if (key == "node") {
      std::string name, address, nodeName, date, piece;
      NodeRecord n;
      DosDateTime& t = n.ListStamp;
      // One failed extraction fails all after it, so this single test catches a short line or a
      // bad number anywhere.
      if (!(words >> name >> n.ListBytes >> t.Year >> t.Month >> t.Day >> t.Hour >> t.Minute >> t.Second >>
            n.JsonAt >> n.JsonBytes >> n.IndexBytes >> n.Files >> address >> nodeName >> date >>
            n.Listing.AkaCount >> n.GramsAt >> piece))
        return std::nullopt;
      auto a = FromWord(address), m = FromWord(nodeName), d = FromWord(date), p = FromWord(piece);
      if (!a || !m || !d || !p) return std::nullopt;
      n.PieceTag = *p;
      n.Listing = {*a, *m, *d, n.Listing.AkaCount};
      // A second line for the same name replaces the first.
      state.Nodes[name] = n;
    }
  }
  // A mark without the groups' tags is of a site whose files had fixed names.
  if (!settings || !written || !grams) return std::nullopt;
  return state;
}

}  // namespace zlx::web
