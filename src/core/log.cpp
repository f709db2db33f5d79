// The log file: one time-stamped line per thing the server did.
#include "core/log.h"

#include "core/text.h"

namespace zlx {

void LogFile::Open(Disk& disk, const std::string& name) {
  out_ = std::make_unique<OutFile>(disk, name, !FileMissing(disk, name));
}

void LogFile::Line(const Clock& clock, std::string_view text) {
  if (!out_) return;
  out_->Write(TimeStamp(clock.Now()));
  // A sender's name or a list's name with CR LF in it would forge a line.
  if (HasControlByte(text)) out_->Line(CleanText(text));
  else out_->Line(text);
}

void LogFile::Close() {
  if (!out_) return;
  auto out = std::move(out_);
  out->Close();
}

}  // namespace zlx
