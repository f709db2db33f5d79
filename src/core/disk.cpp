// The error type of failed file operations and the small helpers every user of
// the disk shares.
#include "core/disk.h"

#include "core/text.h"

namespace zlx {

DosError::DosError(int code, std::string path)
    // The path may hold a name from outside: its text is shown cleaned.
    : std::runtime_error("Runtime error " + std::to_string(code) +
                         (path.empty() ? "" : " at " + CleanText(path))),
      Code(code),
      Path(std::move(path)) {}

std::string JoinPath(std::string_view dir, std::string_view name) {
  std::string path(dir);
  // An empty dir gives the bare name, so the path stays relative; a closing "/" is kept and gets
  // no "\" after it.
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
  path += name;
  return path;
}

bool FileMissing(Disk& disk, const std::string& path) {
  int code = disk.Probe(path);
  return code == Code(DosCode::FileNotFound) || code == Code(DosCode::PathNotFound) || code == Code(DosCode::AccessDenied);
}

bool Disk::CreateNew(const std::string& path) {
  std::unique_ptr<WriteHandle> file = OpenNew(path);
  if (!file) return false;
  file->Close();
  return true;
}

// Error 2 means the directory is there and only the file is not, so creating would work: 2 becomes
// 0, while 3 stays 3.
int Disk::ProbeWrite(const std::string& path) {
  int code = Probe(path);
  if (code == 0) return IsDirectory(path) ? Code(DosCode::AccessDenied) : 0;
  return code == Code(DosCode::FileNotFound) ? 0 : code;
}

}  // namespace zlx
