// Writing the HTML pages. Every text that comes from a list or from the
// configuration goes through the code page and the HTML escape.
#include "web/pages.h"

#include "core/text.h"
#include "core/version.h"
#include "web/escape.h"

namespace zlx::web {

namespace {

// Opens a page up to and including <main>, which Foot closes, so each page is Head, content, Foot.
// The title is escaped here and must arrive as unescaped UTF-8. The links are relative, so the
// pages have to lie in one directory.
std::string Head(const SiteFacts& site, const std::string& title) {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<title>" + Html(title) + "</title>\n<link rel=\"stylesheet\" href=\"style.css\">\n</head>\n<body>\n"
         "<header><p class=\"station\">" + Html(site.Title) + "</p><nav><a href=\"index.html\">Nodes</a> "
         "<a href=\"search.html\">Search</a> <a href=\"catalogue.json.gz\">catalogue.json.gz</a></nav></header>\n<main>\n";
}

// A node's page leaves out when it was written: it is kept from site to
// site for as long as its list stays the same.
std::string Foot(const SiteFacts& site, bool dated = true) {
  // Even undated, the footer carries the program version, station address and code page, so a
  // change in one of these changes a node page's bytes although its list is the same.
  return "</main>\n<footer>Written by zanderlox-web " + std::string(kVersion) +
         (dated ? " on " + Html(site.Written) : std::string()) + " from the file lists at " + Html(site.StationAddress) + ". Characters from the lists are shown as " +
         CodePageName(site.Page) + ".</footer>\n</body>\n</html>\n";
}

// List bytes as page text.
std::string Text(const SiteFacts& site, const std::string& bytes) {
  // The result is finished markup: passing it through Html as well would escape it twice and show
  // a reader the references instead of the characters.
  std::string html;
  TablesFor(site.Page).Html.Append(html, bytes);
  return html;
}

// Both arguments go in as they are, so the caller escapes them first, with Html for UTF-8 text or
// Text for list bytes; this also lets a cell hold a link.
std::string Cell(const std::string& cls, const std::string& html) {
  return "<td class=\"" + cls + "\">" + html + "</td>";
}

// Room for a page: about twice the list's values with the markup of a row.
std::size_t PageSizeGuess(const WebNode& node) {
  // A starting size for what surrounds the file rows. It is only a guess: a string that outgrows
  // it still grows by itself.
  std::size_t bytes = 8192;
  // The 32 covers a row's 20 bytes of tags and the 10 of a yyyy-mm-dd date, which is why the
  // date's own size is not added.
  for (const ListedSection& s : node.Sections)
    for (const ListedFile& f : s.Files)
      bytes += f.Name.size() + f.Length.size() + f.Description.size() + 32;
  // The extra sixteenth leaves some room for characters that grow when escaped. A name of 12, a
  // length of 6 and a description of 30 bytes count as 80 with the 32, and as 85 here.
  return bytes + bytes / 16;
}

}  // namespace


std::string IndexPage(const SiteFacts& site, const std::vector<NodeSummary>& nodes, const ZoneList& zones) {
  std::string page = Head(site, site.Title + ": file lists");
  page += "<h1>Member nodes with file lists</h1>\n";
  // Without nodes only the node table is left out; the zones below are written either way.
  if (nodes.empty()) {
    page += "<p>No file lists are on hand.</p>\n";
  } else {
    page += "<p>Addresses as a node in zone " + IntText(site.StationZone) +
            " sees them. Every node's page lists its files and how to request them.</p>\n"
            "<div class=\"wide\"><table class=\"nodes\">\n<thead><tr><th>Address</th><th>System</th>"
            "<th>List date</th><th>Files</th><th>AKAs</th></tr></thead>\n<tbody>\n";
    for (const NodeSummary& n : nodes) {
      // The name is still in the list's code page and goes through Text, after its underscores
      // have become blanks; the link and address go through Html.
      page += "<tr>" + Cell("addr", "<a href=\"" + Html(n.PageHref) + "\">" + Html(n.Listing.Address) + "</a>") +
              Cell("name", Text(site, ShownName(n.Listing.Name))) + Cell("date", Html(ShownDate(n.Listing.Date))) +
              Cell("num", IntText(n.Files)) + Cell("num", IntText(n.Listing.AkaCount)) + "</tr>\n";
    }
    page += "</tbody></table></div>\n";
  }
  page += "<h2>Zones</h2>\n<table class=\"zones\">\n<thead><tr><th>Zone</th><th>Description</th><th>Nodes</th>"
          "</tr></thead>\n<tbody>\n";
  for (const ZoneEntry& z : zones)
    page += "<tr>" + Cell("num", Text(site, z.ZoneText)) + Cell("text", Text(site, z.Description)) +
            Cell("num", IntText(z.NodeCount)) + "</tr>\n";
  page += "</tbody></table>\n<p class=\"note\">A node counts once for its main address and once for each AKA.</p>\n";
  return page + Foot(site);
}

// The files in node are views into the list's bytes, so the list it was read from must stay alive
// and unmoved until this returns.
void NodePage(const SiteFacts& site, const WebNode& node, std::string& page) {
  const std::string main = AddressText(node.Main);
  // Emptied before reserving, so that a larger reservation has no old page to copy.
  page.clear();
  page.reserve(PageSizeGuess(node));
  // The name is converted with ToUtf8 and not with Text because Head escapes the title itself;
  // with Text, an & would be escaped twice.
  page += Head(site, ShownName(ToUtf8(node.Name, site.Page)) + " (" + main + ")");
  page += "<h1>" + Text(site, ShownName(node.Name)) + "</h1>\n<dl class=\"facts\">\n";
  page += "<dt>Address</dt><dd>" + Html(main) + "</dd>\n";
  std::string akas;
  // Akas holds the last line first, so walking it backwards restores the list's order: lines A, B,
  // C are held as C, B, A and shown as A, B, C.
  for (auto it = node.Akas.rbegin(); it != node.Akas.rend(); ++it) {
    if (!akas.empty()) akas += ", ";
    akas += Html(AddressText(*it));
  }
  page += "<dt>AKAs</dt><dd>" + (akas.empty() ? std::string("none") : akas) + "</dd>\n";
  page += "<dt>Telephone</dt><dd>" + Text(site, node.Phone) + "</dd>\n";
  page += "<dt>List date</dt><dd>" + Html(ShownDate(node.Listing.Date)) + "</dd>\n";
  page += "<dt>Files</dt><dd>" + IntText(node.FileCount()) + "</dd>\n</dl>\n";
  page += "<div class=\"request\"><h2>Requesting a file</h2>\n<p>Ask your mailer to file-request the name from " +
          Html(main) + ". In a BinkleyTerm-style outbound (binkd and others) that is one line in <code>" +
          Html(OutboundName(node.Main)) + ".req</code>, for example:</p>\n<pre>";
  // The example is the first magic filename, or failing that the first file of the earliest
  // section that gives a name. Once example is filled, the test on it keeps later sections from
  // replacing it. A node with neither shows FILENAME.ZIP.
  std::string example = !node.Magic.empty() ? node.Magic.front().Name : std::string();
  for (const ListedSection& s : node.Sections)
    if (example.empty() && !s.Files.empty()) example = s.Files.front().Name;
  page += Text(site, example.empty() ? std::string("FILENAME.ZIP") : example) +
          "</pre>\n<p>A node outside your mailer's own zone has its request file in the zone's outbound "
          "(<code>outbound." + Html(OutboundZoneExtension(node.Main)) + "</code>).</p></div>\n";

  page += "<h2>\"Magic\" filenames</h2>\n";
  if (node.Magic.empty()) {
    page += "<p>None.</p>\n";
  } else {
    page += "<div class=\"wide\"><table class=\"magic\">\n<thead><tr><th>Name</th><th>Description</th></tr></thead>"
            "\n<tbody>\n";
    for (const MagicName& m : node.Magic)
      page += "<tr>" + Cell("name", Text(site, m.Name)) + Cell("desc", Text(site, m.Description)) + "</tr>\n";
    page += "</tbody></table></div>\n";
  }
  page += "<h2>Sections</h2>\n<ul class=\"sections\">\n";
  // Anchors are numbered by position, not made from names, so two sections of one name still get
  // separate targets. The loop below must count the same way: the first section is #s1 here and id
  // s1 there.
  for (std::size_t i = 0; i < node.Sections.size(); ++i)
    page += "<li><a href=\"#s" + IntText(static_cast<long>(i + 1)) + "\">" + Text(site, node.Sections[i].Name) +
            "</a> (" + IntText(static_cast<long>(node.Sections[i].Files.size())) + ")</li>\n";
  page += "</ul>\n";
  for (std::size_t i = 0; i < node.Sections.size(); ++i) {
    const ListedSection& s = node.Sections[i];
    page += "<h3 id=\"s" + IntText(static_cast<long>(i + 1)) + "\">" + Text(site, s.Name) + "</h3>\n";
    // An empty section keeps its heading, since the list above links to it.
    if (s.Files.empty()) {
      page += "<p>No files.</p>\n";
      continue;
    }
    page += "<div class=\"wide\"><table class=\"files\">\n<thead><tr><th>Name</th><th>Length</th><th>Date</th>"
            "<th>Description</th></tr></thead>\n<tbody>\n";
    // A row holds the four cells and no more: the cells' and the row's end
    // tags are implied (the next row or the table's end closes them) and
    // the style sheet styles the table's columns, which keeps the markup of
    // a row at a sixth of what classed cells took (the rows are most of a
    // large node's page, and the site is kept within twice the lists). The
    // rows follow one another on one line: a line end would be part of the
    // description's cell.
    const ByteTable& html = TablesFor(site.Page).Html;
    // Declared outside the loop so its memory serves row after row.
    std::string date;
    for (const ListedFile& f : s.Files) {
      page += "<tr><td>";
      html.Append(page, f.Name, f.Plain);
      page += "<td>";
      html.Append(page, f.Length, f.Plain);
      page += "<td>";
      // A plain date is written straight into the page. Otherwise it is shaped first and escaped
      // after, since escaping could change the six characters the shaping looks for. 991231
      // becomes 1999-12-31 and 050131 becomes 2005-01-31.
      if (f.Plain) {
        AppendShownDate(page, f.Date);
      } else {
        date.clear();
        AppendShownDate(date, f.Date);
        html.Append(page, date);
      }
      page += "<td>";
      html.Append(page, f.Description, f.Plain);
    }
    page += "</tbody></table></div>\n";
  }
  page += Foot(site, false);
}

std::string SearchPage(const SiteFacts& site, const ZoneList& zones) {
  std::string page = Head(site, site.Title + ": search");
  page += "<h1>Search the file lists</h1>\n"
          "<form id=\"search\" action=\"search.html\" method=\"get\">\n"
          "<label>Kind <select name=\"kind\" id=\"kind\">"
          "<option value=\"KEY\">KEY: name or description</option>"
          "<option value=\"PROG\">PROG: file name</option>"
          "<option value=\"WHAT\">WHAT: description</option>"
          "<option value=\"KEYWORD\">KEYWORD: whole word in the description</option></select></label>\n"
          "<label>Term <input type=\"search\" name=\"term\" id=\"term\" autocomplete=\"off\" "
          "spellcheck=\"false\" autofocus></label>\n"
          "<label>Your zone <select name=\"zone\" id=\"zone\">";
  // The station's zone comes first because a browser preselects the first option when none is
  // marked selected.
  page += "<option value=\"" + IntText(site.StationZone) + "\">" + IntText(site.StationZone) + "</option>";
  for (const ZoneEntry& z : zones) {
    // The option is written from the number, not from the entry's text, so it needs no escaping.
    // Zone 0 gets no option, and the station's zone already has one: for station zone 2 and
    // entries 1, 2, 3 the choices are 2, 1, 3.
    long zone = TextToInt(z.ZoneText);
    if (zone == 0 || zone == site.StationZone) continue;
    page += "<option value=\"" + IntText(zone) + "\">" + IntText(zone) + "</option>";
  }
  // The scripts stand last and without async or defer, so they run in this order, the index before
  // the search, when the form, status and results elements already exist.
  page += "</select></label>\n<button type=\"submit\">Search</button>\n</form>\n"
          "<p class=\"note\">The same search as a netmail request to " + Html(site.StationAddress) +
          ": PROG, WHAT, KEY or KEYWORD and one term, upper case and lower case alike. "
          "Nodes are shown by their address in your zone.</p>\n"
          "<noscript><p class=\"warn\">The search needs JavaScript. Every file is listed on the "
          "<a href=\"index.html\">node pages</a>.</p></noscript>\n"
          "<p id=\"status\" role=\"status\"></p>\n<div id=\"results\"></div>\n"
          "<script src=\"search-index.js\"></script>\n<script src=\"search.js\"></script>\n";
  return page + Foot(site);
}

}  // namespace zlx::web
