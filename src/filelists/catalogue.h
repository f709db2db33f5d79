// The catalogue of the file lists on hand in a directory: their names, sorted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/address.h"
#include "core/files.h"

namespace zlx {

// ListNames (file names without their extension) in ascending byte order.
using FileListCatalogue = std::vector<std::string>;

// The .asf files (any case) of dir; a missing directory gives an empty catalogue.
FileListCatalogue BuildFileListCatalogue(Disk& disk, const std::string& dir);
// The value of a text of hexadecimal digits ("G" gives 16 and so on; nothing is rejected).
int HexTextValue(std::string_view text);
// The node whose list this is: zone from characters 1-2, net 3-5, node 6-8; point 0.
NodeAddress ListNameToAddress(std::string_view listName);

}  // namespace zlx
