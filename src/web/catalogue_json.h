// catalogue.json: the station, its zones and every node's list as data for
// other tools, written node by node (docs/catalogue-json.md describes it).
#pragma once

#include <string>

#include "core/config.h"
#include "core/dosfs.h"
#include "web/node.h"
#include "web/pages.h"

namespace zlx::web {

class CatalogueJsonWriter {
 public:
  // Creates the file and writes everything up to the list of nodes.
  CatalogueJsonWriter(Disk& disk, const std::string& path, const SiteFacts& site, const ZoneList& zones);
  void AddNode(const WebNode& node);
  void Close();

 private:
  OutFile out_;
  CodePage page_;
  bool first_ = true;
};

// A list's yymmdd as yyyy-mm-dd (years 00 to 79 are 20xx); empty when it is no such date.
std::string IsoDate(const std::string& date);

}  // namespace zlx::web
