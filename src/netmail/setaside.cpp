// Setting aside a stored message that keeps ending the run: the streak file
// in the station directory and the n.bad name it is moved to.
#include "netmail/setaside.h"

#include "core/files.h"
#include "core/text.h"

namespace zlx {

namespace {

void WriteStreak(Disk& disk, const FailureStreak& streak) {
  AsideFile file(disk, kFailureFileName, kFailureTempName);
  file.Out().Line(streak.Message);
  file.Out().Line(streak.Stamp);
  file.Out().Line(streak.Ending);
  file.Out().Line(IntText(streak.Runs));
  file.Commit();
}

// n.bad beside n.msg, or n.b01 to n.b99 when that is taken: a message set
// aside is never written over.
bool MoveAside(Run& run, const std::string& path, std::string& target) {
  const std::string stem = path.substr(0, path.size() - 4);
  for (int k = 0; k < 100; ++k) {
    target = stem + (k == 0 ? std::string(".bad") : ".b" + std::string(k < 10 ? "0" : "") + IntText(k));
    if (run.disk.RenameNew(path, target)) return true;
  }
  return false;
}

}  // namespace

std::optional<FailureStreak> ReadFailureStreak(Disk& disk) {
  if (FileMissing(disk, kFailureFileName)) return std::nullopt;
  FailureStreak streak;
  TextReader in(disk, kFailureFileName);
  std::string runs;
  if (!in.ReadLine(streak.Message) || !in.ReadLine(streak.Stamp) || !in.ReadLine(streak.Ending) ||
      !in.ReadLine(runs))
    return std::nullopt;
  streak.Runs = TextToInt(runs);
  return streak;
}

bool IsTransientFailure(int code) { return code == Code(DosCode::TooManyOpenFiles); }

bool IsFullDisk(int code) { return code == Code(DosCode::DiskFull); }

// A request that fills the disk ends every run at itself while its room is
// given back: counted, it is set aside as any other, where uncounted it
// stopped the station for good.
void RecordFailedRun(Run& run, const std::string& ending, bool fullDisk) {
  if (run.handling.empty()) return;
  try {
    FailureStreak streak{run.handling, FileStampText(run.disk, run.handling), ending, 1};
    if (std::optional<FailureStreak> last = ReadFailureStreak(run.disk)) {
      const bool sameMessage = last->Message == streak.Message && last->Stamp == streak.Stamp;
      if (sameMessage && last->Ending == ending) streak.Runs = last->Runs + 1;
      else if (sameMessage && fullDisk) return;
    }
    WriteStreak(run.disk, streak);
  } catch (...) {
    // The streak stays as it was (the disk or the memory that failed may
    // fail again here); the next run tries the message again.
  }
}

bool SetAsideIfStuck(Run& run, const std::string& path, const std::optional<FailureStreak>& streak) {
  if (!streak || streak->Runs < kRunsBeforeSetAside || streak->Message != path ||
      streak->Stamp != FileStampText(run.disk, path))
    return false;
  std::string target;
  const std::string what = path + " ended " + IntText(streak->Runs) + " runs in a row with \"" + streak->Ending + "\"";
  if (!MoveAside(run, path, target)) {
    run.Say("Message " + what + "; it could not be set aside, as " + target + " exists.");
    return false;
  }
  run.Say("Message " + what + "; set aside as " + target + ".");
  run.Log("Set aside message " + path + " as " + target + " after " + IntText(streak->Runs) +
          " runs in a row ended with \"" + streak->Ending + "\".");
  run.disk.Remove(kFailureFileName);
  return true;
}

void EndFailureStreak(Run& run) {
  if (!FileMissing(run.disk, kFailureFileName)) run.disk.Remove(kFailureFileName);
}

}  // namespace zlx
