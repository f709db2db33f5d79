// The log file and the date and time texts used in log lines and message headers.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/clock.h"
#include "core/files.h"

namespace zlx {

std::string DateText(const DosDateTime& now);  // dd Mon yy
std::string TimeText(const DosDateTime& now);  // hh:mm:ss
std::string TimeStamp(const DosDateTime& now);  // DateText, blank, TimeText, two blanks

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
