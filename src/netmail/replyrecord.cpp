// The roll-forward record of a reply and the completion of one that a run
// cut short (killed, out of disk) left behind.
#include "netmail/replyrecord.h"

#include <algorithm>

#include "core/files.h"
#include "core/text.h"
#include "netmail/part_writers.h"
#include "netmail/scan.h"

namespace zlx {

namespace {

void WriteRecord(Run& run, const ReplyRecord& record) {
  AsideFile file(run.disk, kReplyRecordName, kReplyRecordTemp);
  file.Out().Line("REQUEST " + record.Request);
  file.Out().Line("STAMP " + record.RequestStamp);
  if (!record.Backup.Temp.empty())
    file.Out().Line("BACKUP " + IntText(record.Backup.Number) + " " + record.Backup.Temp);
  for (const UnplacedMessage& part : record.Parts) file.Out().Line("PART " + IntText(part.Number) + " " + part.Temp);
  file.Out().Line("END");
  file.Commit();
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
void RollForward(Run& run, const ReplyRecord& record, bool justWritten) {
  if (!record.Backup.Temp.empty() && !FileMissing(run.disk, record.Backup.Temp)) PlaceBackupCopy(run, record.Backup);
  int last = 0;
  for (const UnplacedMessage& part : record.Parts)
    if (const int placed = PlacePart(run, part, std::max<int>(part.Number, last + 1), justWritten)) last = placed;
  // A message that took the request's name after the cut (the directory
  // was renumbered, say) is another message: it stays.
  if (!record.Request.empty() && !FileMissing(run.disk, record.Request) &&
      FileStampText(run.disk, record.Request) == record.RequestStamp)
    run.disk.Remove(record.Request);
  run.disk.Remove(kReplyRecordName);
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
  TextReader in(disk, kReplyRecordName);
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
    } else if (line == "END") {
      record.Whole = true;
    }
  }
  return record;
}

void CommitReply(Run& run, const InboundRequest& request, std::vector<UnplacedMessage>& parts) {
  const std::string& source = request.SourcePath;
  ReplyRecord record{source, source.empty() ? "" : FileStampText(run.disk, source), request.BackupCopy, parts, true};
  WriteRecord(run, record);
  parts.clear();
  RollForward(run, record, true);
}

void CompleteInterruptedReply(Run& run) {
  if (std::optional<ReplyRecord> record = ReadReplyRecord(run.disk)) {
    if (record->Whole) {
      run.counter = ScanNetmail(run.disk, run.config.NetmailPath).Highest;
      const std::string what = record->Request.empty() ? std::string("a reply") : "the reply to " + record->Request;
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

}  // namespace zlx
