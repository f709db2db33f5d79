// One member node's list as the site shows it: read by the rules of the
// search's own reader, so the site holds exactly the items the netmail
// search tests.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/address.h"
#include "core/run.h"
#include "service/listings.h"

namespace zlx::web {

struct ListedFile {
  // The bytes as the list holds them, viewed in the list they were read from.
  std::string_view Name, Length, Date, Description;
  // Set by the reader when none of the four holds a byte that any of the
  // site's byte tables writes other than as itself, so that the writers copy
  // them as they are; false says nothing either way.
  bool Plain = false;
};

struct ListedSection {
  std::string Name;
  std::vector<ListedFile> Files;
};

struct MagicName {
  std::string Name, Description;
};

struct WebNode {
  std::string ListName;
  // What LISTNODES shows for a requester in the station's own zone.
  NodeListing Listing;
  // The address line and the AKA lines (the last line first), as the search reads them.
  NodeAddress Main;
  std::vector<NodeAddress> Akas;
  std::string Name;  // as written, underscores kept
  std::string Phone;
  std::vector<MagicName> Magic;
  std::vector<ListedSection> Sections;

  long FileCount() const;
  // The node's page: "node-", its ListName in lower case, ".html". The
  // prefix keeps a list named like one of the site's own pages apart. A
  // name longer than kMostPageNameBytes is cut and ends in a hash of the
  // whole, so that every page name is one the file system takes.
  static constexpr std::size_t kMostPageNameBytes = 64;
  std::string PageName() const;
  // The page as a link: relative, with every byte but letters, digits and
  // . - _ ~ percent-encoded, so no list name can make it another kind of URL.
  std::string PageHref() const;
};

// A list read whole from the file-list directory, with its date, so that it
// can be taken apart away from the disk (on another thread).
struct HeldList {
  std::string ListName;
  std::string Path;
  std::string Bytes;
  std::optional<DosDateTime> Stamp;
};
// The bytes are read into buffer's memory, so that one buffer serves list
// after list; expected is the size the directory gave (0 when unknown).
HeldList LoadList(Disk& disk, const ServerConfig& config, const std::string& listName, std::string buffer = {},
                  std::size_t expected = 0);
// Takes a held list apart as the search and LISTNODES read it; config gives
// the station's zone. The node's files view the list's bytes: they must stay
// in place for as long as the node is used.
WebNode ReadWebNode(const HeldList& list, const ServerConfig& config);
// Not from a list about to go: the node would view freed bytes.
WebNode ReadWebNode(const HeldList&& list, const ServerConfig& config) = delete;
// The name with a blank for every underscore, as the search's node headings show it.
std::string ShownName(const std::string& name);
// yymmdd as yyyy-mm-dd (00 to 79 are 20xx); anything else as the netmail
// search shows it (yy/mm/dd).
std::string ShownDate(const std::string& date);
// ShownDate appended to out, for any bytes a list gives as a date.
void AppendShownDate(std::string& out, std::string_view date);

}  // namespace zlx::web
