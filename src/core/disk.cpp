// The error type of failed file operations and the small helpers every user of
// the disk shares.
#include "core/disk.h"

#include <algorithm>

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

int Disk::ProbeWrite(const std::string& path) {
  int code = Probe(path);
  if (code == 0) return IsDirectory(path) ? Code(DosCode::AccessDenied) : 0;
  return code == Code(DosCode::FileNotFound) ? 0 : code;
}

// A disk that knows nothing of file systems moves nothing: its callers copy.
bool Disk::MoveFile(const std::string&, const std::string&) { return false; }
bool Disk::LinkFile(const std::string&, const std::string&) { return false; }
bool Disk::Exchange(const std::string&, const std::string&) { return false; }

std::uint64_t CopyThroughBuffer(ReadHandle& from, std::uint64_t bytes, WriteHandle& to) {
  constexpr std::size_t kBuffer = std::size_t{1} << 20;
  std::vector<char> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(bytes, kBuffer)));
  std::uint64_t copied = 0;
  while (copied < bytes) {
    const std::size_t got =
        from.Read(buffer.data(), static_cast<std::size_t>(std::min<std::uint64_t>(bytes - copied, buffer.size())));
    if (got == 0) break;
    to.Write(buffer.data(), got);
    copied += got;
  }
  return copied;
}

std::uint64_t Disk::AppendFrom(ReadHandle& from, std::uint64_t bytes, WriteHandle& to) {
  return CopyThroughBuffer(from, bytes, to);
}

namespace {

// A file's bytes read into memory.
class ReadView : public FileView {
 public:
  explicit ReadView(std::string bytes) : bytes_(std::move(bytes)) {}
  std::string_view Bytes() const override { return bytes_; }

 private:
  std::string bytes_;
};

}  // namespace

std::unique_ptr<FileView> ViewByReading(ReadHandle& in) {
  std::string bytes;
  constexpr std::size_t kChunk = 1 << 16;
  for (;;) {
    const std::size_t had = bytes.size();
    bytes.resize(had + kChunk);
    const std::size_t got = in.Read(bytes.data() + had, kChunk);
    bytes.resize(had + got);
    if (got == 0) break;
  }
  return std::make_unique<ReadView>(std::move(bytes));
}

std::unique_ptr<FileView> Disk::ViewFile(const std::string& path) { return ViewByReading(*OpenRead(path)); }

}  // namespace zlx
