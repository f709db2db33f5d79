// A new station in one step: the files a run needs, written for the sysop's
// own address, so that nothing of the example station (its registered nodes,
// route lines, lists) can make a first run write to somebody else's node.
#include "init.h"

#include "core/address.h"
#include "core/config.h"
#include "core/exit_code.h"
#include "core/files.h"
#include "core/text.h"

namespace zlx {

namespace {

struct InitArguments {
  std::string Dir, Address, Name, Sysop;
  std::string Problem;  // the first thing wrong with the command line
  std::string Reason;   // why, when the first line alone does not say
};

InitArguments ReadInitArguments(const std::vector<std::string>& args) {
  InitArguments a;
  for (std::size_t i = 0; i < args.size() && a.Problem.empty(); ++i) {
    const std::string& arg = args[i];
    std::string* field = arg == "--init"      ? &a.Dir
                         : arg == "--address" ? &a.Address
                         : arg == "--name"    ? &a.Name
                         : arg == "--sysop"   ? &a.Sysop
                                              : nullptr;
    if (!field) a.Problem = "Unknown argument - \"" + arg + "\".";
    else if (i + 1 >= args.size()) a.Problem = arg + " wants a value.";
    else *field = args[++i];
  }
  if (!a.Problem.empty()) return a;
  if (a.Dir.empty()) a.Problem = "--init wants the directory of the new station.";
  else if (a.Address.empty()) a.Problem = "--address wants the station's address, zone:net/node.";
  else if (a.Name.empty()) a.Problem = "--name wants the station's name.";
  else if (a.Sysop.empty()) a.Problem = "--sysop wants the sysop's name.";
  return a;
}

// Why the station's own address is refused, empty when it is taken: the
// strict reading that NODE lines get at start-up, so that --init never writes
// a station that cannot start; and a server is a node, not a point, and zone
// 0 is no zone.
std::string StationAddressProblem(const std::string& text) {
  const StrictAddress read = ReadStrictAddress(text);
  if (read.Fault != AddressFault::None) return StrictAddressProblem(text);
  if (read.Address.Point != 0) return "a server is a node, not a point";
  if (read.Address.Zone == 0) return "zone 0 is no zone";
  return "";
}

// A name that goes into the configuration and the texts as it is: printable
// ASCII, no ";" (a comment in zandrlox.cfg), short enough for an origin line.
std::string NameProblem(const char* what, const std::string& name) {
  constexpr std::size_t kLongest = 50;
  if (name.size() > kLongest) return std::string(what) + " is longer than " + IntText(kLongest) + " characters.";
  for (char c : name)
    if (c < ' ' || c > '~' || c == ';')
      return std::string(what) + " may hold only printable ASCII characters, and no \";\".";
  if (TrimRight(name).empty() || name.front() == ' ') return std::string(what) + " is empty or starts with a blank.";
  return "";
}

// The files that make a directory a station: any of them there, and it is one.
constexpr const char* kStationFiles[] = {"zandrlox.cfg", "zandrlox.reg", "zandrlox.rte", "zandrhlp.txt",
                                         "zandrreg.txt"};
constexpr const char* kStationDirectories[] = {"netmail", "netfiles", "filelists", "outbound", "backup"};

struct StationText {
  const char* Name;
  std::vector<std::string> Lines;
};

std::vector<StationText> StationTexts(const InitArguments& a, const NodeAddress& address) {
  const std::string node = AddressText(address);
  const std::string listName = MakeListName(address);
  return {
      {"zandrlox.cfg",
       {"; zandrlox.cfg - configuration of " + a.Name + ", " + node + ".",
        "; One keyword per line; everything after a \";\" is a comment. See zanderlox.cfg(5).",
        "", "; The server's main address; add an AKA line for each further address.", "NODE " + node,
        "; AKA zone:net/node", "",
        "; Names, besides \"Zanderlox\", under which users may address requests.", "; ALIAS FILEFINDER", "",
        "; The mailer's netmail directory, where new file lists arrive (the mailer's",
        "; inbound), where accepted lists are kept, and the mailer's outbound.",
        "NETMAIL netmail", "NETFILES netfiles", "FILELISTS filelists", "OUTPATH outbound", "MAILER BINKLEY", "",
        "; The text of the origin line of every message the server writes.", "ORIGIN " + a.Name, "",
        "; Zones named in the ZONES listing.", "; ZONE " + IntText(address.Zone) + " name of the zone", "",
        "; A time-stamped log, and a copy of every request served.", "LOG", "BACKUP", "BACKUPDIR backup", "",
        "; A text put at the head of every reply.", "MOTD zandrmot.txt", "",
        "; Telephone numbers in file lists must look like this (# a digit, - itself).",
        "PHONEFORMAT ###-###-####", "; NOFORCEPHONE      ; accept any mix of digits and \"-\" instead",
        "; NOKILLSEND        ; keep sent messages (no kill-when-sent attribute)"}},
      // Nodes register themselves with REGISTER; the file starts empty.
      {"zandrlox.reg", {}},
      {"zandrlox.rte", {"NORM ALL"}},
      {"zandrhlp.txt",
       {a.Name + " - Zanderlox archive server at " + node, "",
        "Send a netmail to \"Zanderlox\" at " + node + ", one command per line:", "",
        "  PROG name       files and magic names containing \"name\"",
        "  WHAT text       files whose description contains \"text\"", "  KEY text        either of the two",
        "  KEYWORD word    descriptions with \"word\" as a whole word",
        "  LISTNODES       the nodes whose file lists are here",
        "  ZONES           how many list addresses fall in each zone",
        "  LISTMAGIC node  the magic filenames (file-request names) of a node",
        "  LISTSECTIONS n  the file sections of a node", "  LISTAKA [node]  the addresses of one node, or of all",
        "  REGISTER [hub]  have your file list fetched every month (from hub)",
        "  REGINFO         how registration works", "  HELP            this text", "",
        "A node may be given in full (zone:net/node), as net/node or as a node",
        "number of your own net. Put \"pvt\" in the subject for a private reply.", "",
        "Questions go to " + a.Sysop + ", the sysop of " + node + "."}},
      {"zandrreg.txt",
       {"Registration at " + a.Name + ", " + node, "",
        "Send the command REGISTER and the server will file-request your ZanList",
        "file list (named after your address: " + listName + ".ASF for " + node + ") at the",
        "start of every month. If your list is better fetched from your hub, name",
        "it: REGISTER zone:net/node. Points cannot register; their boss node does.", "",
        "Questions go to " + a.Sysop + ", the sysop of " + node + "."}},
      {"zandrmot.txt", {"Welcome to " + a.Name + ", the archive server at " + node + "."}},
  };
}

// The first station file found in dir, or none.
std::string StationFileIn(Disk& disk, const std::string& dir) {
  for (const char* name : kStationFiles)
    if (!FileMissing(disk, JoinPath(dir, name))) return name;
  return "";
}

void WriteStation(Disk& disk, const InitArguments& a, const NodeAddress& address) {
  for (const char* name : kStationDirectories) {
    const std::string path = JoinPath(a.Dir, name);
    if (!disk.IsDirectory(path)) disk.MakeDirectory(path);
  }
  for (const StationText& text : StationTexts(a, address)) {
    const std::string path = JoinPath(a.Dir, text.Name);
    std::unique_ptr<WriteHandle> handle = disk.OpenNew(path);
    if (!handle) throw DosError(Code(DosCode::AccessDenied), path);  // made meanwhile by another program
    OutFile out(std::move(handle));
    for (const std::string& line : text.Lines) out.Line(line);
    out.Close();
  }
}

}  // namespace

int InitStation(const std::vector<std::string>& args, Disk& disk, std::ostream& console) {
  InitArguments a = ReadInitArguments(args);
  if (std::string why = a.Problem.empty() ? StationAddressProblem(a.Address) : ""; !why.empty()) {
    a.Problem = "Bad address - \"" + a.Address + "\": the station's address is zone:net/node, each a number up to 32767.";
    a.Reason = static_cast<char>(UpCaseChar(why.front())) + why.substr(1) + ".";
  }
  if (a.Problem.empty()) a.Problem = NameProblem("The station's name", a.Name);
  if (a.Problem.empty()) a.Problem = NameProblem("The sysop's name", a.Sysop);
  if (a.Problem.empty() && !disk.IsDirectory(a.Dir) && disk.Probe(a.Dir) == 0)
    a.Problem = a.Dir + " is a file, not a directory.";
  if (a.Problem.empty()) {
    std::string held = StationFileIn(disk, a.Dir);
    if (!held.empty()) a.Problem = a.Dir + " already holds a station (" + held + "); nothing was written.";
  }
  if (!a.Problem.empty()) {
    Say(console, a.Problem);
    if (!a.Reason.empty()) Say(console, a.Reason);
    return Code(ExitCode::StartupFailed);
  }
  const NodeAddress address = *ParseStrictAddress(a.Address);
  if (!disk.IsDirectory(a.Dir)) {
    try {
      disk.MakeDirectory(a.Dir);
    } catch (const DosError& e) {
      Say(console, "The directory " + a.Dir + " cannot be made (DOS error " + IntText(e.Code) +
                       "): does the directory it goes in exist, and may you write there?");
      return Code(ExitCode::StartupFailed);
    }
  }
  WriteStation(disk, a, address);
  Say(console, "Made a station for " + AddressText(address) + " in " + a.Dir + ".");
  Say(console, "Edit its message of the day, zandrmot.txt, and read zandrhlp.txt and zandrreg.txt;");
  Say(console, "set the directories in zandrlox.cfg to your mailer's (see zanderlox.cfg(5)),");
  Say(console, "then run zanderlox --check in " + a.Dir + ".");
  return 0;
}

}  // namespace zlx
