// The line-by-line check of a file list: the reference of ValidateFileList.
#pragma once

#include <string>

#include "core/run.h"
#include "filelists/validate.h"

namespace zlx {

// Validates NetfilesPath\ListName.asf line by line through ListReader, with
// the messages, line numbers and verdict the block check must give.
ValidationResult PlainValidateFileList(Run& run, const std::string& listName);

}  // namespace zlx
