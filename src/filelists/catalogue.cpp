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

int HexTextValue(std::string_view text) {
  int16_t value = 0;
  for (char c : text) {
    int digit = static_cast<unsigned char>(UpCaseChar(c)) - '0';
    if (digit > 9) digit -= 7;
    value = static_cast<int16_t>(value * 16 + digit);
  }
  return value;
}

NodeAddress ListNameToAddress(std::string_view name) {
  auto part = [&](std::size_t from, std::size_t len) {
    return from < name.size() ? HexTextValue(name.substr(from, len)) : 0;
  };
  return NodeAddress{static_cast<int16_t>(part(0, 2)), static_cast<int16_t>(part(2, 3)),
                     static_cast<int16_t>(part(5, 3)), 0};
}

}  // namespace zlx
