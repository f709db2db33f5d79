// Buffered reading and writing over the disk seam, by the DOS rules for text.
#include "core/files.h"

#include <cstdio>

namespace zlx {

// Moves bytes between callers and disk handles through 64 KB buffers, and puts new files in place
// of old ones by way of a temporary name. InFile refills its buffer through Fill, and TextReader
// cuts what it gets into lines; OutFile gathers text until its buffer is full or Close is called.
// AsideFile writes through an OutFile, and its Commit must be called to keep the result: the
// rename is done at once by RenameDurably, or held in a HeldChanges for later.
std::string FileDateText(Disk& disk, const std::string& path) {
  auto stamp = disk.GetStamp(path);
  return stamp ? FileDateText(*stamp) : std::string();
}

std::string FileStampText(Disk& disk, const std::string& path) {
  std::optional<DosDateTime> s = disk.GetStamp(path);
  if (!s) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", s->Year, s->Month, s->Day, s->Hour,
                s->Minute, s->Second);
  return text;
}

void CopyFile(Disk& disk, const std::string& source, const std::string& destination) {
  auto in = disk.OpenRead(source);
  OutFile out(disk, destination);
  char buffer[1 << 16];
  while (std::size_t got = in->Read(buffer, sizeof buffer)) out.Write(std::string_view(buffer, got));
  // Closed here rather than by the destructor, which swallows a failed last write. The date is set
  // after it, since a later write would change it again.
  out.Close();
  in.reset();
  if (auto stamp = disk.GetStamp(source)) disk.SetStamp(destination, *stamp);
}

void RemoveLeftover(Disk& disk, const std::string& temp) {
  try {
    if (!FileMissing(disk, temp)) disk.Remove(temp);
  } catch (const DosError&) {
  }
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t end = path.find_last_of("\\/");
  if (end == std::string::npos) return ".";
  // A separator at 0 is itself the directory: "\A" gives "\", while "A\B\C" gives "A\B".
  return end == 0 ? path.substr(0, 1) : path.substr(0, end);
}

void RenameDurably(Disk& disk, const std::string& temp, const std::string& path) {
  // Without this flush first, a cut after the rename could leave path naming a file whose data
  // never reached the disk.
  disk.Flush(temp);
  disk.Rename(temp, path);
  disk.Flush(DirectoryOf(path));
}

std::string HeldChanges::Current(const std::string& path) const {
  for (const HeldStep& step : Steps)
    if (step.Kind == HeldStepKind::Replace && step.To == path) return step.From;
  return path;
}

// A file replaced again within the unit goes in once, as last written, at
// the place of the last writing; a removal held for it before is undone.
void HeldChanges::Hold(HeldStep step) {
  if (step.Kind == HeldStepKind::Replace)
    std::erase_if(Steps, [&](const HeldStep& held) {
      return (held.Kind == HeldStepKind::Replace || held.Kind == HeldStepKind::Remove) && held.To == step.To;
    });
  Steps.push_back(std::move(step));
}

// Members are initialised in the order they are declared, so buffer_ must stay declared before
// data_.
InFile::InFile(Disk& disk, const std::string& path)
    : handle_(disk.OpenRead(path)), path_(path), buffer_(new char[1 << 16]), data_(buffer_.get()) {}

InFile::InFile(std::string_view bytes) : data_(bytes.data()), len_(bytes.size()) {}

bool InFile::Fill() {
  // No handle means bytes in memory, or a file whose end was already met: either way there is
  // nothing more to fetch.
  if (!handle_) return false;
  len_ = handle_->Read(buffer_.get(), 1 << 16);
  pos_ = 0;
  if (len_ == 0) {
    handle_.reset();
    return false;
  }
  return true;
}

std::string InFile::ReadBytes(std::size_t n) {
  std::string bytes;
  while (bytes.size() < n) {
    int c = Get();
    if (c < 0) break;
    bytes.push_back(static_cast<char>(c));
  }
  return bytes;
}

OutFile::OutFile(Disk& disk, const std::string& path, bool append)
    : handle_(disk.OpenWrite(path, append)) {
  buffer_.reserve(kBufferSize);
}

OutFile::OutFile(std::unique_ptr<WriteHandle> handle) : handle_(std::move(handle)) {
  buffer_.reserve(kBufferSize);
}

// A message of a reply is about 13 KB.
OutFile::OutFile(std::string room) : buffer_(std::move(room)) {
  // The text goes but the memory stays for use again.
  buffer_.clear();
  buffer_.reserve(16 << 10);
}

OutFile::~OutFile() {
  if (!handle_) return;
  try {
    Close();
  } catch (const DosError&) {
    // Unwinding from another failure; that one is reported.
  }
}

void OutFile::Write(std::string_view text) {
  buffer_.append(text);
  // The text is appended whole before the size is looked at: 65,530 bytes held and 10 more make
  // 65,540, past the limit of 65,536, and all go out in one write.
  if (buffer_.size() >= kBufferSize) Flush();
}

void OutFile::Line(std::string_view text) {
  Write(text);
  Write("\r\n");
}

void OutFile::Flush() {
  // Without a handle the buffer just keeps growing, which is what TakeHeld relies on.
  if (buffer_.empty() || !handle_) return;
  handle_->Write(buffer_.data(), buffer_.size());
  buffer_.clear();
}

void OutFile::Close() {
  if (!handle_) return;
  // The handle leaves the object before anything can throw, so after a failure the destructor
  // finds it closed and does not write again.
  std::unique_ptr<WriteHandle> h = std::move(handle_);
  if (!buffer_.empty()) {
    std::string pending = std::move(buffer_);
    buffer_.clear();
    h->Write(pending.data(), pending.size());
  }
  h->Close();
}

bool TextReader::ReadLine(std::string& line) {
  line.clear();
  if (ended_) return false;
  int c = in_.Get();
  // An end before the first byte means no line, while an end after some bytes still gives a last
  // line: "A\r\nB" yields "A", "B", then false.
  if (c < 0 || c == 26) {
    ended_ = true;
    return false;
  }
  for (;;) {
    if (c < 0 || c == 26) {
      ended_ = true;
      return true;
    }
    if (c == '\r') {
      if (in_.Peek() == '\n') in_.Get();
      return true;
    }
    if (c == '\n') return true;
    if (line.size() < longest_) line.push_back(static_cast<char>(c));
    c = in_.Get();
  }
}

// Opening out_ creates the temporary file at once. It takes its name from the member temp_, as
// tempPath has been moved from by then.
AsideFile::AsideFile(Disk& disk, std::string path, std::string tempPath, HeldChanges* held)
    : disk_(disk), path_(std::move(path)), temp_(std::move(tempPath)), held_(held), out_(disk, temp_) {}

AsideFile::~AsideFile() {
  if (done_) return;
  try {
    out_.Close();
  } catch (const DosError&) {
  }
  RemoveLeftover(disk_, temp_);
}

void AsideFile::Commit() {
  // A failed last write throws here, before path is touched; done_ is still false, so the
  // destructor removes the temporary file.
  out_.Close();
  if (held_) {
    disk_.Flush(temp_);
    held_->Hold(HeldStep{HeldStepKind::Replace, temp_, path_, "", ""});
  } else {
    RenameDurably(disk_, temp_, path_);
  }
  done_ = true;
}

}  // namespace zlx
