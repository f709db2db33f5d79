// File-list validation.
#include "filelists/validate.h"

namespace zlx {

ValidationResult ValidateFileList(Run&, const std::string&) { return {}; }
bool IsValidPhone(const ServerConfig&, const std::string&) { return true; }
bool IsValidFileDate(const std::string&) { return true; }
bool IsValidFileLength(const std::string&) { return true; }

}  // namespace zlx
