// Reading zandrlox.cfg: one keyword per line, each argument checked with its
// own console message, then the check of the settings a run cannot do without.
#include "core/config.h"

#include <sstream>

#include "core/text.h"

namespace zlx {

namespace {

// Turns the configuration text into a ServerConfig and a ZoneList, then judges whether the
// required settings are there. ReadConfigFile cleans each line and hands it to ApplyLine, which
// writes accepted values straight into the caller's record; a refused value costs a console line
// and leaves the field as it was. Reading goes on after a bad line, so CheckServerConfig has to be
// called afterwards to find fields still unset. Messages go through Say, which throws DosError
// when the console fails, so any of these steps can end early.
const char kQ = '"';

std::string Quoted(const std::string& word) { return std::string(1, kQ) + word + kQ; }

// Comment removed, trailing blanks removed, runs of blanks made one.
std::string NormaliseLine(std::string line) {
  // The comment goes first, because the blanks in front of it become trailing blanks only then and
  // are trimmed by the next step.
  StripComment(line);
  line = TrimRight(line);
  std::string out;
  for (char c : line) {
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out.push_back(c);
  }
  return out;
}

// A LOGFILENAME value is usable when it names a file in the current directory
// or in a directory that exists (an empty name names no file at all).
bool LogNameUsable(Disk& disk, const std::string& name) {
  auto isSep = [](char c) { return c == '\\' || c == '/'; };
  bool hasSep = false;
  for (char c : name) hasSep = hasSep || isSep(c);
  if (!hasSep) return true;
  if (name.size() < 2) return false;
  std::size_t p = std::string::npos;
  // The last character is not looked at, so a separator there does not count: "logs\" finds none
  // and is refused, while "logs\run.log" gives p = 4 and asks for the directory "logs".
  for (std::size_t i = 0; i + 1 < name.size(); ++i)
    if (isSep(name[i])) p = i;
  if (p == std::string::npos || p == 0) return false;
  return disk.IsDirectory(name.substr(0, p));
}

// A MAXREPLY value: a count of messages from 0 to 32767, digits only.
bool IsReplyLimit(const std::string& word) {
  // At most five characters, all digits, reach stol, so it can neither throw nor overflow. The
  // limit of 32767 is what the int16_t MaxReply can hold.
  if (word.empty() || word.size() > 5 || word.find_first_not_of("0123456789") != std::string::npos)
    return false;
  return std::stol(word) <= 32767;
}

// Why the argument of a NODE or AKA line is refused: the strict reading, and
// nothing after the address; empty when it is taken.
std::string OwnAddressProblem(const std::string& line) {
  std::string problem = StrictAddressProblem(ExtractWord(line, 2));
  if (problem.empty() && !ExtractWord(line, 3).empty()) problem = "the line goes on after the address";
  return problem;
}

void ReadPath(Disk& disk, std::ostream& console, const std::string& word, std::string& field,
              const std::string& refusal) {
  // A refused path keeps the value of an earlier good line, if there was one.
  if (disk.IsDirectory(word)) field = word;
  else Say(console, refusal);
}

void ApplyLine(Disk& disk, std::ostream& console, const std::string& line, long number, ServerConfig& c,
               ZoneList& zones) {
  const std::string first = UpperCase(ExtractWord(line, 1));
  const std::string whole = UpperCase(line);
  const std::string word2 = ExtractWord(line, 2);
  const std::string badPath = "Bad path - " + Quoted(word2) + ".";
  bool known = false;
  auto firstIs = [&](const char* k) { return first == k ? (known = true) : false; };
  auto wholeIs = [&](const char* k) { return whole == k ? (known = true) : false; };
  // The refusal line, then where it stands and why.
  auto refuseAddress = [&](const std::string& refusal, const std::string& problem) {
    Say(console, refusal);
    Say(console, RefusedLineText(c.ConfigFileName, number, line, problem));
    ++c.RefusedAddressLines;
  };

  if (firstIs("NODE")) {
    if (std::string problem = OwnAddressProblem(line); problem.empty()) c.SystemAddress = ParseAddress(word2);
    else refuseAddress("Bad Address - " + Quoted(word2) + ".", problem);
  }
  if (firstIs("NETFILES")) ReadPath(disk, console, word2, c.NetfilesPath, badPath);
  if (wholeIs("BACKUP")) c.BackupEnabled = true;
  if (firstIs("BACKUPDIR")) ReadPath(disk, console, word2, c.BackupPath, "Bad path -" + Quoted(word2) + ".");
  if (wholeIs("LOG")) c.LogEnabled = true;
  if (firstIs("LOGFILENAME")) {
    if (!word2.empty() && LogNameUsable(disk, word2)) c.LogFileName = word2;
    else Say(console, "Bad path - " + word2 + ".");
  }
  if (firstIs("FILELISTS")) ReadPath(disk, console, word2, c.FileListPath, badPath);
  if (firstIs("NETMAIL")) ReadPath(disk, console, word2, c.NetmailPath, badPath);
  if (firstIs("AKA")) {
    if (std::string problem = OwnAddressProblem(line); problem.empty()) AddAka(c.AkaList, ParseAddress(word2));
    else refuseAddress("Bad AKA Address - " + Quoted(word2) + ".", problem);
  }
  if (firstIs("ALIAS")) c.AliasList.insert(c.AliasList.begin(), UpperCase(word2));
  if (firstIs("MOTD")) {
    if (!FileMissing(disk, word2)) c.MotdFileName = word2;
    else Say(console, "MOTD file " + word2 + " not found.");
  }
  if (firstIs("ZONE")) AddZoneEntry(zones, word2, TextFromWord(line, 3));
  if (firstIs("ORIGIN")) c.OriginLine = TextFromWord(line, 2);
  if (firstIs("OUTPATH")) ReadPath(disk, console, word2, c.OutboundPath, badPath);
  if (firstIs("MAILER")) {
    std::string kind = UpperCase(word2);
    if (kind == "BINKLEY") c.Mailer = MailerKind::Binkley;
    else if (kind == "FRONTDOOR") c.Mailer = MailerKind::FrontDoor;
    else Say(console, "Unknown Mailer - " + Quoted(word2) + ".");
  }
  if (wholeIs("NOFORCEPHONE")) c.ForcePhone = false;
  if (firstIs("PHONEFORMAT")) {
    if (IsPhoneFormat(word2)) c.PhoneFormat = word2;
    else Say(console, "Bad phone format - " + Quoted(word2) + ".");
  }
  if (wholeIs("NOKILLSEND")) c.KillSent = false;
  if (wholeIs("NOFLUSH")) c.Flush = false;
  if (firstIs("MAXREPLY")) {
    if (IsReplyLimit(word2)) c.MaxReply = static_cast<int16_t>(TextToInt(word2));
    else Say(console, "Bad reply limit - " + Quoted(word2) + ".");
  }
  if (!known) Say(console, "Unknown keyword - " + Quoted(line) + ".");
}

}  // namespace

void Say(std::ostream& console, std::string_view line) {
  // Names and values from outside stand in console lines.
  if (HasControlByte(line)) console << CleanText(line) << "\r\n";
  else console << line << "\r\n";
  // The console is written like any other file: a line it cannot take (the
  // output redirected to a full disk) ends the run before anything else.
  console.flush();
  if (!console) throw DosError(Code(DosCode::DiskFull), "");
}

bool IsPhoneFormat(std::string_view pattern) { return pattern.find_first_not_of("#-") == std::string_view::npos; }

void AddAka(std::vector<NodeAddress>& list, const NodeAddress& address) {
  list.insert(list.begin(), address);
}

void AddZoneEntry(ZoneList& zones, const std::string& zoneText, const std::string& description) {
  auto number = [](const std::string& text) {
    int n = TextToInt(text);
    return n == 0 ? 32767 : n;
  };
  int mine = number(zoneText);
  auto at = zones.begin();
  while (at != zones.end() && number(at->ZoneText) <= mine) ++at;
  zones.insert(at, ZoneEntry{zoneText, description, 0});
}

void ReadConfigFile(Disk& disk, std::ostream& console, ServerConfig& config, ZoneList& zones) {
  if (FileMissing(disk, config.ConfigFileName)) {
    Say(console, "Could not open " + config.ConfigFileName);
    return;
  }
  TextReader reader(disk, config.ConfigFileName);
  std::string raw;
  for (long number = 1; reader.ReadLine(raw); ++number) {
    std::string line = NormaliseLine(raw);
    if (line.empty()) continue;
    // Whatever a line has to say is a line that set nothing: an unknown
    // keyword or a refused argument.
    std::ostringstream said;
    ApplyLine(disk, said, line, number, config, zones);
    const std::string text = said.str();
    if (text.empty()) continue;
    // Said again line by line: a refused address adds where it stands and why.
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = text.find("\r\n", at);
      Say(console, std::string_view(text).substr(at, end - at));
      at = end + 2;
    }
    ++config.LinesNotTaken;
  }
}

bool CheckServerConfig(std::ostream& console, const ServerConfig& c) {
  bool ok = true;
  auto fail = [&](const char* line) {
    Say(console, line);
    ok = false;
  };
  if (c.SystemAddress.Zone == -1) fail("System Address undefined.");
  if (c.NetfilesPath.empty()) fail("System Netfiles Path undefined.");
  if (c.NetmailPath.empty()) fail("System Netmail Path undefined.");
  if (c.FileListPath.empty()) fail("System Filelists Path undefined.");
  if (c.BackupEnabled && c.BackupPath.empty()) fail("Message backup directory undefined.");
  if (c.RefusedAddressLines > 0) {
    Say(console, "Bad NODE or AKA line in " + c.ConfigFileName + ": the server does not start.");
    ok = false;
  }
  return ok;
}

}  // namespace zlx
