// Paths as the member sysop writes them: joined with "/" unless the
// directory is written the DOS way, with "\".
#pragma once

#include <string>
#include <string_view>

namespace zlx {

inline std::string JoinSysopPath(std::string_view dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  const char separator = dir.find('\\') != std::string_view::npos ? '\\' : '/';
  std::string path(dir);
  if (path.back() != '\\' && path.back() != '/') path += separator;
  return path.append(name);
}

}  // namespace zlx
