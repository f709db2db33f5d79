// The roll-forward record of a reply and the completion of one that a run
// cut short (killed, out of disk) left behind.
#include "netmail/replyrecord.h"

#include <algorithm>

#include "core/fast_disk.h"
#include "core/files.h"
#include "core/text.h"
#include "netmail/part_writers.h"
#include "netmail/scan.h"

namespace zlx {

namespace {

// The directories a unit's files lie in, and the netmail directory: each
// flushed, so that every name the record gives is on the medium before it,
// and every change it made before it goes.
std::vector<std::string> DirectoriesOf(const Run& run, const ReplyRecord& record) {
  std::vector<std::string> dirs{run.config.NetmailPath};
  auto add = [&](const std::string& path) {
    std::string dir = DirectoryOf(path);
    if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.insert(dirs.begin(), dir);
  };
  if (!record.Backup.Temp.empty()) add(record.Backup.Temp);
  for (const UnplacedMessage& part : record.Parts) add(part.Temp);
  for (const HeldStep& step : record.Steps) {
    if (!step.From.empty()) add(step.From);
    if (!step.To.empty()) add(step.To);
  }
  return dirs;
}

const char* StepWord(HeldStepKind kind) {
  switch (kind) {
    case HeldStepKind::Replace: return "REPLACE";
    case HeldStepKind::Rename: return "RENAME";
    case HeldStepKind::Move: return "MOVE";
    case HeldStepKind::Remove: return "REMOVE";
  }
  return "";
}

// Up to this many parts of a reply are flushed one by one; a longer reply's
// are flushed with everything else on their file system in one step (each
// flush of a new file costs a commit of the file system's journal: a reply
// of thousands of parts took four times as long flushed one by one).
constexpr std::size_t kPartsFlushedOneByOne = 8;

// Every part on the medium, then the names of every file the record gives
// in each directory: nothing the record names can be lost once it lasts.
void FlushReady(Run& run, const ReplyRecord& record) {
  FastDisk* fast = run.disk.Fast();
  const bool all = record.Parts.size() > kPartsFlushedOneByOne && fast && fast->FlushFileSystem(run.config.NetmailPath);
  if (!all)
    for (const UnplacedMessage& part : record.Parts) run.disk.Flush(part.Temp);
  for (const std::string& dir : DirectoriesOf(run, record)) run.disk.Flush(dir);
}

// Steps name two or three paths and a date, which hold blanks: a tab parts them.
void WriteRecord(Run& run, const ReplyRecord& record) {
  FlushReady(run, record);
  AsideFile file(run.disk, kReplyRecordName, kReplyRecordTemp);
  file.Out().Line("REQUEST " + record.Request);
  file.Out().Line("STAMP " + record.RequestStamp);
  if (!record.What.empty()) file.Out().Line("WHAT " + record.What);
  if (!record.Backup.Temp.empty())
    file.Out().Line("BACKUP " + IntText(record.Backup.Number) + " " + record.Backup.Temp);
  for (const UnplacedMessage& part : record.Parts) file.Out().Line("PART " + IntText(part.Number) + " " + part.Temp);
  for (const HeldStep& step : record.Steps)
    file.Out().Line(std::string(StepWord(step.Kind)) + "\t" + step.From + "\t" + step.To + "\t" + step.Via + "\t" +
                    step.Stamp);
  file.Out().Line("END");
  file.Commit();  // flushed, renamed, its directory flushed: the unit counts from here
}

std::optional<HeldStep> ReadStep(const std::string& line) {
  std::vector<std::string> fields;
  for (std::size_t at = 0;;) {
    const std::size_t tab = line.find('\t', at);
    fields.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
    if (tab == std::string::npos) break;
    at = tab + 1;
  }
  if (fields.size() != 5) return std::nullopt;
  for (HeldStepKind kind : {HeldStepKind::Replace, HeldStepKind::Rename, HeldStepKind::Move, HeldStepKind::Remove})
    if (fields[0] == StepWord(kind)) return HeldStep{kind, fields[1], fields[2], fields[3], fields[4]};
  return std::nullopt;
}

// A list filed: moved in one step where both directories are on one file
// system, else copied beside its place and renamed over it; the arrival
// goes only once the list is filed. Done again after a cut, it finds the
// arrival gone and does nothing.
// A step's file is there, and is the one the unit saw where it says which.
bool StillThere(Run& run, const std::string& path, const std::string& stamp) {
  return !FileMissing(run.disk, path) && (stamp.empty() || FileStampText(run.disk, path) == stamp);
}

void FileByStep(Run& run, const HeldStep& step) {
  if (!StillThere(run, step.From, step.Stamp)) return;
  FastDisk* fast = run.disk.Fast();
  if (!fast || !fast->MoveFile(step.From, step.To)) {
    try {
      CopyFile(run.disk, step.From, step.Via);
      RenameDurably(run.disk, step.Via, step.To);
    } catch (const DosError&) {
      RemoveLeftover(run.disk, step.Via);
      throw;
    }
    run.disk.Remove(step.From);
  }
}

void DoStep(Run& run, const HeldStep& step) {
  switch (step.Kind) {
    case HeldStepKind::Replace:
    case HeldStepKind::Rename:
      if (StillThere(run, step.From, step.Stamp)) run.disk.Rename(step.From, step.To);
      break;
    case HeldStepKind::Move:
      FileByStep(run, step);
      break;
    case HeldStepKind::Remove:
      if (StillThere(run, step.To, step.Stamp)) run.disk.Remove(step.To);
      break;
  }
}

// The backup copy goes in as its number or the next free one; a copy past
// 32767 would be no message the next scan counts.
void PlaceBackupCopy(Run& run, const UnplacedMessage& copy) {
  for (int n = copy.Number; n <= 32767; ++n)
    if (run.disk.RenameNew(copy.Temp, MessagePath(run.config.BackupPath, n))) return;
  throw NetmailFull("backup");
}

// Places a part unless it is no longer under its temporary name; returns
// its number, or 0 for a part that was not there. Asked first where the
// part may have been placed before; where it was just written, it is only
// looked for when the rename finds nothing (a look per part was about a
// fifteenth of placing a reply of thousands).
int PlacePart(Run& run, const UnplacedMessage& part, int number, bool justWritten) {
  if (!justWritten) return FileMissing(run.disk, part.Temp) ? 0 : PlaceMessage(run, part.Temp, number);
  try {
    return PlaceMessage(run, part.Temp, number);
  } catch (const DosError&) {
    if (FileMissing(run.disk, part.Temp)) return 0;
    throw;
  }
}

// Each part that is still under its temporary name goes in place, above the
// part before it; a part already in place was put there before the cut.
// The other steps follow, in order, and the request goes. Until the record
// goes, a power cut that loses any of that loses nothing: the next run does
// it again. So every directory the unit changed is flushed before the
// record is removed, and the record's removal before the run makes the next
// unit's temporary files, which a record left standing would otherwise
// take for its own.
void RollForward(Run& run, const ReplyRecord& record, bool justWritten) {
  if (!record.Backup.Temp.empty() && !FileMissing(run.disk, record.Backup.Temp)) PlaceBackupCopy(run, record.Backup);
  int last = 0;
  for (const UnplacedMessage& part : record.Parts)
    if (const int placed = PlacePart(run, part, std::max<int>(part.Number, last + 1), justWritten)) last = placed;
  for (const HeldStep& step : record.Steps) DoStep(run, step);
  // A message that took the request's name after the cut (the directory
  // was renumbered, say) is another message: it stays.
  if (!record.Request.empty() && !FileMissing(run.disk, record.Request) &&
      FileStampText(run.disk, record.Request) == record.RequestStamp)
    run.disk.Remove(record.Request);
  std::vector<std::string> dirs = DirectoriesOf(run, record);
  if (run.config.BackupEnabled && !record.Backup.Temp.empty()) dirs.insert(dirs.begin(), run.config.BackupPath);
  if (!record.Request.empty()) dirs.push_back(DirectoryOf(record.Request));
  for (std::size_t i = 0; i < dirs.size(); ++i)
    if (std::find(dirs.begin(), dirs.begin() + i, dirs[i]) == dirs.begin() + i && run.disk.IsDirectory(dirs[i]))
      run.disk.Flush(dirs[i]);
  run.disk.Remove(kReplyRecordName);
  run.disk.Flush(".");
}

// The parts of a reply and the messages its unit wrote, in number order.
void TakeHeld(Run& run, ReplyRecord& record) {
  if (!run.held) return;
  for (UnplacedMessage& message : run.held->Messages) record.Parts.push_back(std::move(message));
  std::stable_sort(record.Parts.begin(), record.Parts.end(),
                   [](const UnplacedMessage& a, const UnplacedMessage& b) { return a.Number < b.Number; });
  record.Steps = std::move(run.held->Steps);
  run.held->Messages.clear();
  run.held->Steps.clear();
}

void RemoveUnplacedMessages(Run& run, const std::string& dir) {
  for (const std::string& name : run.disk.ListFiles(dir, "$$$")) {
    if (!IsUnplacedMessageName(name)) continue;
    const std::string path = JoinPath(dir, name);
    run.disk.Remove(path);
    run.Say("Removed " + path + ", a message an interrupted run left unfinished.");
    run.Log("Removed unfinished message " + path + ".");
  }
}

// The part writers' directories of a reply cut short, emptied of its
// unfinished parts; one that holds anything else stays.
void RemovePartsDirectories(Run& run) {
  for (unsigned k = 1; k <= kMostPartWriters; ++k) {
    const std::string dir = PartsDirectory(run.config.NetmailPath, k);
    if (!run.disk.IsDirectory(dir)) continue;
    RemoveUnplacedMessages(run, dir);
    RemovePartsDirectory(run.disk, dir);
  }
}

}  // namespace

std::optional<ReplyRecord> ReadReplyRecord(Disk& disk) {
  if (FileMissing(disk, kReplyRecordName)) return std::nullopt;
  ReplyRecord record;
  // A step names up to three paths: longer than a DOS text line.
  TextReader in(disk, kReplyRecordName, kLongestRecordLine);
  for (std::string line; in.ReadLine(line);) {
    if (line.rfind("REQUEST ", 0) == 0) {
      record.Request = line.substr(8);
    } else if (line.rfind("STAMP ", 0) == 0) {
      record.RequestStamp = line.substr(6);
    } else if (line.rfind("PART ", 0) == 0 || line.rfind("BACKUP ", 0) == 0) {
      std::string number = ExtractWord(line, 2);
      std::size_t at = line.find(' ', line.find(' ') + 1);
      if (at == std::string::npos || number.empty()) continue;
      UnplacedMessage message{line.substr(at + 1), static_cast<int16_t>(TextToInt(number))};
      if (line[0] == 'P') record.Parts.push_back(message);
      else record.Backup = message;
    } else if (line.rfind("WHAT ", 0) == 0) {
      record.What = line.substr(5);
    } else if (std::optional<HeldStep> step = ReadStep(line)) {
      record.Steps.push_back(std::move(*step));
    } else if (line == "END") {
      record.Whole = true;
    }
  }
  return record;
}

void CommitReply(Run& run, const InboundRequest& request, std::vector<UnplacedMessage>& parts) {
  const std::string& source = request.SourcePath;
  ReplyRecord record{source, source.empty() ? "" : FileStampText(run.disk, source), request.BackupCopy, parts, {},
                     "", true};
  TakeHeld(run, record);
  WriteRecord(run, record);
  parts.clear();
  RollForward(run, record, true);
}

void CompleteInterruptedReply(Run& run) {
  if (std::optional<ReplyRecord> record = ReadReplyRecord(run.disk)) {
    if (record->Whole) {
      run.counter = ScanNetmail(run.disk, run.config.NetmailPath).Highest;
      const std::string what = !record->What.empty() ? record->What
                               : record->Request.empty() ? std::string("a reply")
                                                         : "the reply to " + record->Request;
      run.Say("Completing " + what + " that an interrupted run had written.");
      run.Log("Completing " + what + " that an interrupted run had written.");
      RollForward(run, *record, false);
    } else {
      // Never renamed into place whole: the reply did not count as written,
      // and its request is still there to be answered.
      run.disk.Remove(kReplyRecordName);
    }
  }
  RemoveUnplacedMessages(run, run.config.NetmailPath);
  RemovePartsDirectories(run);
  if (run.config.BackupEnabled) RemoveUnplacedMessages(run, run.config.BackupPath);
}

HeldUnit::HeldUnit(Run& run) : run_(run), outer_(run.held) { run.held = &changes_; }

HeldUnit::~HeldUnit() {
  run_.held = outer_;
  for (const UnplacedMessage& message : changes_.Messages) RemoveLeftover(run_.disk, message.Temp);
  for (const HeldStep& step : changes_.Steps)
    if (step.Kind == HeldStepKind::Replace) RemoveLeftover(run_.disk, step.From);
}

void HeldUnit::Commit(const std::string& what) {
  if (changes_.Messages.empty() && changes_.Steps.empty()) return;
  ReplyRecord record;
  record.What = what;
  record.Whole = true;
  HeldChanges* held = run_.held;
  run_.held = &changes_;
  TakeHeld(run_, record);
  run_.held = held;
  WriteRecord(run_, record);
  RollForward(run_, record, true);
}

}  // namespace zlx
