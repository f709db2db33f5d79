// The catalogue of the file lists on hand in a directory: their names, sorted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/files.h"

namespace zlx {

// ListNames (file names without their extension) in ascending byte order.
using FileListCatalogue = std::vector<std::string>;

// The .asf files (any case) of dir; a missing directory gives an empty catalogue.
FileListCatalogue BuildFileListCatalogue(Disk& disk, const std::string& dir);

}  // namespace zlx
