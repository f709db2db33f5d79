// The file-list catalogue: which node lists a directory holds, in name order.
#include "filelists/catalogue.h"

#include <algorithm>

#include "core/text.h"

namespace zlx {

FileListCatalogue BuildFileListCatalogue(Disk& disk, const std::string& dir) {
  FileListCatalogue catalogue;
  for (const std::string& name : disk.ListFiles(dir, "asf")) {
    // A list is served as ListName + ".asf"; a name with a second dot (which
    // a DOS name cannot have) would name another file, so it is left out.
    // Nor can a name with a "\", which the server takes as a separator.
    std::size_t dot = name.find('.');
    if (dot + 4 != name.size() || name.find('\\') != std::string::npos) continue;
    catalogue.push_back(name.substr(0, dot));
  }
  std::sort(catalogue.begin(), catalogue.end());
  return catalogue;
}

}  // namespace zlx
