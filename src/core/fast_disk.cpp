// The plain paths beside the system disk's fast ones: reading a file into a
// view, copying through a buffer, and the questions callers ask a disk.
#include "core/fast_disk.h"

#include <algorithm>
#include <vector>

namespace zlx {

// Callers enter through ViewFile, AppendFrom and SharedByThreads, which ask the disk for its fast
// side first and use plain Read and Write calls when it has none. The inherited
// FastDisk::AppendFrom runs the same buffered loop as that fallback. A DosError from a handle
// passes through, leaving what was already written in place.
std::uint64_t CopyThroughBuffer(ReadHandle& from, std::uint64_t bytes, WriteHandle& to) {
  constexpr std::size_t kBuffer = std::size_t{1} << 20;
  std::vector<char> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(bytes, kBuffer)));
  std::uint64_t copied = 0;
  while (copied < bytes) {
    const std::size_t got =
        from.Read(buffer.data(), static_cast<std::size_t>(std::min<std::uint64_t>(bytes - copied, buffer.size())));
    // The source ended early: the count returned is then below bytes, the only sign of a short
    // copy.
    if (got == 0) break;
    to.Write(buffer.data(), got);
    copied += got;
  }
  return copied;
}

std::uint64_t FastDisk::AppendFrom(ReadHandle& from, std::uint64_t bytes, WriteHandle& to) {
  return CopyThroughBuffer(from, bytes, to);
}

namespace {

// A file's bytes read into memory.
class ReadView : public FileView {
 public:
  explicit ReadView(std::string bytes) : bytes_(std::move(bytes)) {}
  // Valid only while this view lives.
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
    // Trims to what arrived: a 5-byte file grows to 65536, shrinks to 5, and the next read of 0
    // ends the loop.
    bytes.resize(had + got);
    if (got == 0) break;
  }
  return std::make_unique<ReadView>(std::move(bytes));
}

std::unique_ptr<FileView> ViewFile(Disk& disk, const std::string& path) {
  if (FastDisk* fast = disk.Fast())
    if (std::unique_ptr<FileView> view = fast->ViewFile(path)) return view;
  // The handle closes when this statement ends; the view owns its bytes.
  return ViewByReading(*disk.OpenRead(path));
}

std::uint64_t AppendFrom(Disk& disk, ReadHandle& from, std::uint64_t bytes, WriteHandle& to) {
  if (FastDisk* fast = disk.Fast()) return fast->AppendFrom(from, bytes, to);
  return CopyThroughBuffer(from, bytes, to);
}

bool SharedByThreads(Disk& disk) {
  const FastDisk* fast = disk.Fast();
  return fast && fast->SharedByThreads();
}

}  // namespace zlx
