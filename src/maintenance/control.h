// The control file and the monthly and periodic maintenance.
#pragma once

#include <optional>
#include <string>

#include "core/run.h"

namespace zlx {

inline constexpr const char* kControlFileName = "zandrlox.ctl";
// The control file is written under this name and renamed into place.
inline constexpr const char* kControlTempName = "zandrctl.$$$";
// A list older than this many days draws the out-of-date notice.
constexpr int kOldListDays = 40;

// Month and day of the last housekeeping, as stored in the control file.
struct ControlDate {
  int Month = 0;
  int Day = 0;
};

// The stored month and day; none when the file is missing or does not hold
// two numbers that are a month and a day (then a console line says so).
std::optional<ControlDate> ReadControlFile(Run& run);
void WriteControlFile(Run& run, const DosDateTime& today);
// Age in days of a list dated yymmdd (two-digit years 00-79 are 2000-2079).
int ListAge(const DosDateTime& today, const std::string& dateText);

// What a run on `today` does after the control file it found.
struct MaintenanceDue {
  bool MonthChange = false;  // the file requests of every registered node
  bool Periodic = false;     // the notices of missing, unregistered and old lists
};
MaintenanceDue DueMaintenance(const std::optional<ControlDate>& stored, const DosDateTime& today);

// Once a month the file requests of every registered node; every ten days or
// so the notices to sysops of missing, unregistered and old lists.
void RunMaintenance(Run& run);

}  // namespace zlx
