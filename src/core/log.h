// The log file of the run: one time-stamped line per thing the server did.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/clock.h"
#include "core/files.h"

namespace zlx {

// The one log of the run: created when missing, else appended to, so it grows
// across runs. Lines are written only while it is open.
class LogFile {
 public:
  void Open(Disk& disk, const std::string& name);
  void Line(const Clock& clock, std::string_view text);
  void Close();
  bool IsOpen() const { return out_ != nullptr; }

 private:
  std::unique_ptr<OutFile> out_;
};

}  // namespace zlx
