// The log file: one time-stamped line per thing the server did.
#include "core/log.h"

namespace zlx {

namespace {
std::string Two(int v) {
  v %= 100;
  if (v < 0) v += 100;
  return std::string{static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
}
}  // namespace

std::string DateText(const DosDateTime& now) {
  static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int m = now.Month >= 1 && now.Month <= 12 ? now.Month - 1 : 0;
  return Two(now.Day) + " " + kMonths[m] + " " + Two(now.Year);
}

std::string TimeText(const DosDateTime& now) {
  return Two(now.Hour) + ":" + Two(now.Minute) + ":" + Two(now.Second);
}

std::string TimeStamp(const DosDateTime& now) { return DateText(now) + " " + TimeText(now) + "  "; }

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
