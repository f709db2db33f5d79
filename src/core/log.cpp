// The log file: one time-stamped line per thing the server did.
#include "core/log.h"

namespace zlx {

void LogFile::Open(Disk& disk, const std::string& name) {
  out_ = std::make_unique<OutFile>(disk, name, !FileMissing(disk, name));
}

void LogFile::Line(const Clock& clock, std::string_view text) {
  if (!out_) return;
  out_->Write(TimeStamp(clock.Now()));
  out_->Line(text);
}

void LogFile::Close() {
  if (!out_) return;
  auto out = std::move(out_);
  out->Close();
}

}  // namespace zlx
