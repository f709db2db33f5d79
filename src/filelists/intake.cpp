// File-list intake: every list waiting in the netfiles directory is validated,
// its AKAs recorded, and it is filed or set aside; its sender hears of any
// error or warning by a "File List Response." netmail.
#include "filelists/intake.h"

#include <algorithm>
#include <unordered_set>

#include "core/address.h"
#include "core/text.h"
#include "filelists/aka.h"
#include "filelists/block_validate.h"
#include "filelists/catalogue.h"
#include "filelists/format.h"
#include "filelists/validate.h"
#include "netmail/reply.h"
#include "netmail/replyrecord.h"

namespace zlx {

namespace {

const char kResponseSubject[] = "File List Response.";
// The validation lines a response shows; with its fixed lines, the message
// stays within the continuation rule's length.
constexpr std::size_t kMostResponseLines = 180;

void WriteResponse(Run& run, const NodeAddress& node, const ValidationResult& result) {
  MessageDescriptor d = SysopDescriptor(run, kResponseSubject, node);
  auto msg = WriteMessageHeader(run, d, run.NextMessageNumber());
  msg->Line("The following errors and/or warnings are a result of your file list"
            " which was recently received:");
  msg->Line("");
  // A response is one message, held to the length a reply part may have:
  // a list of a thousand faults is told of its first ones and their count.
  const std::size_t shown = std::min(result.Messages.size(), kMostResponseLines);
  for (std::size_t i = 0; i < shown; ++i) msg->Line(result.Messages[i]);
  if (shown < result.Messages.size())
    msg->Line("... and " + IntText(static_cast<long>(result.Messages.size() - shown)) +
              " more errors and/or warnings, not shown here.");
  msg->Line("");
  msg->Line(std::string("File List Status: ") +
            (result.Unusable ? "Unusable - please resubmit as soon as possible."
                             : "Usable - will be used until new file list arrives."));
  msg->Line("");
  msg->Line("Please correct the errors and resubmit your file list.  If you "
            "require assistance, please do not hesitate to contact the System "
            "Operator of this system.");
  msg->Line("");
  msg->Line("Your cooperation is appreciated.");
  msg->Line("");
  msg->Line("This message was automatically created by Zanderlox.");
  msg->Line("");
  msg->WriteClosingLines(d.Orig);
}

// A directory setting in one spelling: upper case, "\" separators, no "." or
// trailing separator.
std::string DirectoryKey(std::string dir) {
  for (char& c : dir) c = c == '/' ? '\\' : UpCaseChar(c);
  while (dir.size() >= 2 && dir.compare(0, 2, ".\\") == 0) dir.erase(0, 2);
  while (!dir.empty() && dir.back() == '\\') dir.pop_back();
  return dir;
}

// The AKA lines of a list's head that the search, the listings and the web
// pages would read as an address not taken for the node: a refused AKA
// (another node's address, one past the bound, a line the check refused)
// would otherwise still decide at which address they show the node's files
// to a requester of that zone, and which AKAs they name for it. Every reader
// takes the AKA lines between the address and the system name, reads each
// value up to its CR, at most 255 bytes of it, leniently.
class HeadAkaFilter {
 public:
  explicit HeadAkaFilter(const std::vector<NodeAddress>& taken) {
    for (const NodeAddress& a : taken) taken_.insert(AddressText(a));
  }
  // Whether a copy of the list would lose a line.
  bool DropsALine(Disk& disk, const std::string& path) const { return Pass(disk, path, nullptr); }
  // Writes the list to out without those lines; every other byte as it is.
  void Copy(Disk& disk, const std::string& path, OutFile& out) const { Pass(disk, path, &out); }

 private:
  static constexpr std::size_t kLongestValue = 255;

  // The bytes of a value, up to its CR or the end of the list (neither
  // taken): written to out when given, else kept, up to one past the most a
  // reader keeps, in kept.
  static void Value(InFile& in, OutFile* out, std::string* kept) {
    for (int c = in.Peek(); c != -1 && c != '\r' && c != kEndOfList; c = in.Peek()) {
      in.Get();
      if (out) out->Put(static_cast<char>(c));
      else if (kept && kept->size() <= kLongestValue) kept->push_back(static_cast<char>(c));
    }
  }

  // The CR that ends a line and one LF right after it, as they stand.
  static std::string LineEnd(InFile& in) {
    std::string end;
    if (in.Peek() == '\r') end += static_cast<char>(in.Get());
    if (!end.empty() && in.Peek() == '\n') end += static_cast<char>(in.Get());
    return end;
  }

  // An AKA line, its code read: written when its address was taken; true
  // when it is left out.
  bool AkaLine(InFile& in, OutFile* out) const {
    std::string value;
    Value(in, nullptr, &value);
    const std::string end = LineEnd(in);
    const bool kept = value.size() <= kLongestValue && taken_.count(AddressText(ParseAddress(value))) > 0;
    if (kept && out) out->Write(std::string(1, static_cast<char>(LineAka)) + value + end);
    return !kept;
  }

  // The head up to the system name's code is read line by line, the rest
  // copied as it is.
  bool Pass(Disk& disk, const std::string& path, OutFile* out) const {
    InFile in(disk, path);
    bool dropped = false;
    int code = in.Get();
    for (; code != -1 && code != LineName && code != kEndOfList; code = in.Get()) {
      if (code == LineAka) {
        dropped |= AkaLine(in, out);
        continue;
      }
      if (out) out->Put(static_cast<char>(code));
      Value(in, out, nullptr);
      const std::string end = LineEnd(in);
      if (out) out->Write(end);
    }
    if (!out) return dropped;
    if (code != -1) out->Put(static_cast<char>(code));
    for (std::string_view rest = in.Buffered(); !rest.empty(); rest = in.Buffered()) {
      out->Write(rest);
      in.Skip(rest.size());
    }
    return dropped;
  }

  std::unordered_set<std::string> taken_;
};

// Files a usable list, with the list's unit: moved over the list it
// replaces in one step where both directories are on one file system;
// otherwise copied beside it and renamed over it. Either way the file-list
// directory always holds a whole list, the filed list keeps its date, and
// the arrival is removed only once the list is filed. When both settings
// name one directory the list is where it belongs already, and removing the
// "arrival" would remove the list itself. A list whose head names AKAs that
// were not taken is filed as a copy without those lines, made now and put
// in place with the unit. Each step on the arrival is done only while it is
// the file this run read: one that binkd brings in under its name after a
// cut is taken in afresh.
void FileList(Run& run, const std::string& listName, const HeadAkaFilter& akas) {
  const bool inPlace = DirectoryKey(run.config.NetfilesPath) == DirectoryKey(run.config.FileListPath);
  const std::string source = JoinPath(run.config.NetfilesPath, listName + ".asf");
  const std::string target = JoinPath(run.config.FileListPath, listName + ".asf");
  const std::string temp = JoinPath(run.config.FileListPath, listName + ".$$$");
  const std::string stamp = FileStampText(run.disk, source);
  const bool filter = akas.DropsALine(run.disk, source);
  if (inPlace && !filter) return;
  if (!filter) {
    run.held->Hold(HeldStep{HeldStepKind::Move, source, target, temp, stamp});
    return;
  }
  try {
    OutFile out(run.disk, temp);
    akas.Copy(run.disk, source, out);
    out.Close();
    if (auto date = run.disk.GetStamp(source)) run.disk.SetStamp(temp, *date);
    run.disk.Flush(temp);
  } catch (const DosError&) {
    RemoveLeftover(run.disk, temp);
    throw;
  }
  run.held->Hold(HeldStep{HeldStepKind::Replace, temp, target, "", ""});
  if (!inPlace) run.held->Hold(HeldStep{HeldStepKind::Remove, "", source, "", stamp});
}

// Sets an unusable list aside as ListName.bad, replacing an older one in one
// step: with the list's unit when one is open, else at once.
void SetAside(Run& run, const std::string& listName) {
  const std::string source = JoinPath(run.config.NetfilesPath, listName + ".asf");
  HeldStep step{HeldStepKind::Rename, source, JoinPath(run.config.NetfilesPath, listName + ".bad"), "",
                FileStampText(run.disk, source)};
  if (run.held) {
    run.held->Hold(std::move(step));
    return;
  }
  run.disk.Rename(step.From, step.To);
  run.disk.Flush(run.config.NetfilesPath);
}

// The first message of the check that made a list unusable: a wrong line
// code, the main address or the telephone number (the rest are warnings).
std::string FirstReason(const ValidationResult& result) {
  static const char* const kErrors[] = {"Bad control code in line ", "Bad system address in line ",
                                        "Bad telephone number in line "};
  for (const std::string& line : result.Messages)
    for (const char* error : kErrors)
      if (line.rfind(error, 0) == 0) return line;
  return "unusable.";
}

void TakeInList(Run& run, BlockValidator& validator, const std::string& listName) {
  if (FileMissing(run.disk, JoinPath(run.config.NetfilesPath, listName + ".asf"))) {
    run.Say("File list " + listName + ".asf not found in " + run.config.NetfilesPath + "; skipped.");
    return;
  }
  // A node's own list name: never a negative part, from which no AKA line,
  // response or file could be named.
  const NodeAddress node = ListNameToAddress(listName);
  const std::string nodeText = AddressText(node);
  ValidationResult result = validator.Validate(run, listName);
  // The AKA lines, the list filed or set aside and the response to its
  // sender count together: a run cut short before them all takes the list
  // in again, one cut short after has sent the response once.
  HeldUnit unit(run);
  std::vector<NodeAddress> taken;
  for (std::string& line : UpdateAkaFile(run, result.Akas, node, &taken))
    if (result.Messages.size() < kMaxListMessages) result.Messages.push_back(std::move(line));
  if (!result.Unusable) {
    FileList(run, listName, HeadAkaFilter(taken));
    run.Log("Moved " + listName + ".asf from " + nodeText + ".");
    run.Say("Moved " + listName + ".asf");
  }
  if (!result.Messages.empty()) {
    WriteResponse(run, node, result);
    run.Log("Warned " + nodeText + " of errors in file list.");
  }
  if (result.Unusable) {
    SetAside(run, listName);
    run.Log("Renamed file list to bad filelist.");
    // The sysop must see it too: the sender may never read the response.
    const std::string line = "Set aside " + listName + ".asf from " + nodeText + " as " + listName +
                             ".bad: " + FirstReason(result);
    run.Say(line);
    run.Log(line);
  }
  unit.Commit("the intake of " + listName + ".asf");
}

// A file that ends in .asf but is not named as a list (a second copy, a name
// with blanks) is no node's list: it is renamed to its stem and .bad, as an
// unusable list is, so that the next run passes it over; no other file of
// the inbound, which the mailer shares, is touched. A name with a "\",
// which the server reads as a separator, cannot be named to the disk, and a
// rename that fails (a directory of the .bad name) leaves it where it is.
void SetAsideStray(Run& run, const std::string& name) {
  const std::string where =
      " in " + run.config.NetfilesPath + " is not named as a file list (a node's list name and .asf)";
  const std::string bad = name.substr(0, name.size() - 4) + ".bad";
  bool renamed = false;
  if (name.find('\\') == std::string::npos) {
    try {
      run.disk.Rename(JoinPath(run.config.NetfilesPath, name), JoinPath(run.config.NetfilesPath, bad));
      renamed = true;
    } catch (const DosError&) {
    }
  }
  const std::string line = "File " + name + where + (renamed ? "; renamed to " + bad + "." : "; left as it is.");
  run.Say(line);
  run.Log(line);
}

}  // namespace

void TakeInFileLists(Run& run) {
  BlockValidator validator;  // one block for every list of the run
  const FileListScan waiting = ScanFileLists(run.disk, run.config.NetfilesPath);
  for (const std::string& name : waiting.Strays) SetAsideStray(run, name);
  for (const std::string& listName : waiting.Lists) TakeInList(run, validator, listName);
}

}  // namespace zlx
