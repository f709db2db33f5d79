// The cataloguer's run sequence and its one catch point for failed file operations.
#include "zanlist/zanlist.h"

#include <new>
#include <set>

#include "core/config.h"
#include "core/text.h"
#include "core/version.h"
#include "zanlist/areas.h"
#include "zanlist/deliver.h"
#include "zanlist/listwriter.h"
#include "zanlist/settings.h"

namespace zlx {

// A run goes through here in two stages. ReadSettings first gathers the settings file and the
// options into one ZanlistSettings with a list of problems, and a single problem ends the run
// before cataloguing begins. CatalogueAndWrite then streams the areas into the list writer,
// commits the list and, if a destination is set, attaches the committed file to the outbound.
// Disk, clock and console are all passed in by the caller. Results travel as exit codes, while
// failed operations travel as exceptions up to ZanlistMain.
const char kZanlistUsage[] =
    "Usage: zanlist [-c FILE] [OPTION...]\n"
    "\n"
    "Writes this node's file list for Zanderlox archive servers: the files of\n"
    "every area, with the descriptions of its files.bbs, as ListName.asf of\n"
    "the node's address. Settings come from zanlist.cfg in the current\n"
    "directory (or FILE); the options override them.\n"
    "\n"
    "  -c FILE                   read the settings from FILE\n"
    "  --address ZONE:NET/NODE   the node's main address\n"
    "  --aka ADDRESS             a further address (repeatable)\n"
    "  --name NAME               the system's name\n"
    "  --phone NUMBER            the telephone number, in the server's pattern;\n"
    "                            -Unpublished- (the default) for none\n"
    "  --phone-format PATTERN    the server's PHONEFORMAT (default ###-###-####)\n"
    "  --codepage NAME           convert UTF-8 texts to this code page (CP437,\n"
    "                            CP866, ...); by default bytes stay as they are\n"
    "  --os LETTER               the operating-system letter (default L)\n"
    "  --header TEXT             the header line of the list\n"
    "  --magic NAME=DESCRIPTION  a magic filename (repeatable)\n"
    "  --area SECTION=DIR[:FILES.BBS]  a file area (repeatable)\n"
    "  -o, --output DIR          where the list is written (default: here)\n"
    "  --send ADDRESS            also send the list to this server node ...\n"
    "  --outbound DIR            ... through this BinkleyTerm-style outbound\n"
    "  --help                    show this text and exit\n"
    "  --version                 show the version and exit\n"
    "\n"
    "--aka, --magic and --area replace the AKA, MAGIC and AREA lines of the\n"
    "file. Exit codes: 0 list written, 1 bad settings (nothing written), other\n"
    "values the DOS error number of a failed file operation.\n";

namespace {

// The -c option: "-c FILE" or "-cFILE"; the last one counts.
std::string SettingsFileName(const std::vector<std::string>& args, bool& given) {
  // A "-c" that is the last argument matches neither form below, so the name found so far stays.
  std::string name = kDefaultSettingsFile;
  given = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-c" && i + 1 < args.size()) {
      // Stepping over the value keeps a file name that itself begins with "-c" from being read as
      // another option.
      name = args[++i];
      given = true;
    } else if (args[i].rfind("-c", 0) == 0 && args[i].size() > 2) {
      // "-cmy.cfg" gives "my.cfg". "--codepage" does not get here, because its second character is
      // a dash.
      name = args[i].substr(2);
      given = true;
    }
  }
  return name;
}

// Fills settings in place and returns the problems found; an empty result means the settings may
// be used.
std::vector<std::string> ReadSettings(Disk& disk, const std::vector<std::string>& args, ZanlistSettings& settings) {
  SettingsReader reader(disk, settings);
  bool given = false;
  std::string file = SettingsFileName(args, given);
  // The default file may be absent, since the options can supply everything. A file named with -c
  // goes to ReadFile even when it is missing, so its absence is not passed over here.
  if (given || !FileMissing(disk, file)) reader.ReadFile(file);
  // The options must come after the file to override it, and CheckComplete must come last because
  // it judges the two together.
  reader.ReadOptions(args);
  reader.CheckComplete();
  // The default header contains the system name, which is final only after both sources are read.
  if (!settings.HeaderGiven)
    settings.Identity.Header = std::string("ZanList ") + kVersion + " file list of " + settings.Identity.SystemName;
  return reader.Problems();
}

// Returns Written or OutboundBusy; other failures leave as exceptions.
int CatalogueAndWrite(Disk& disk, const Clock& clock, std::ostream& console, const ZanlistSettings& settings,
                      const HostPathOf& hostPathOf) {
  const NodeAddress& address = settings.Identity.Address;
  // The list itself and its temporary file are never listed, in case the
  // list is written into one of the areas.
  const std::set<std::string> own{UpperCase(ListFileName(address)), UpperCase(ListTempName(address))};
  // Each area is written as it is catalogued: a large one is never held whole.
  FileListWriter list(disk, settings.OutputDirectory, settings.Identity, settings.Texts);
  long files = 0;
  for (const AreaSpec& area : settings.Areas) {
    list.Section(area.Section);
    // Files go to the section opened just before, so Section must precede this call.
    files += CatalogueAreaInto(disk, console, area, own, [&](ListedFile&& file) { list.File(file); });
  }
  // An exception while cataloguing leaves before this point, so nothing is committed from a
  // partial run.
  const std::string path = list.Commit();
  const long sections = static_cast<long>(settings.Areas.size());
  auto count = [](long n, const char* one, const char* many) { return IntText(n) + " " + (n == 1 ? one : many); };
  Say(console, "Wrote " + path + ": " + count(sections, "section", "sections") + ", " +
                   count(files, "file", "files") + ".");
  // Zone -1 is the default of SendTo and means that no sending was asked for.
  if (settings.SendTo.Zone < 0) return static_cast<int>(ZanlistExit::Written);
  Attachment sent = AttachToFlow(disk, clock, settings.Outbound, address, settings.SendTo, hostPathOf(path));
  // The list stays committed here, so only the sending is reported as undone.
  if (sent.Busy) {
    Say(console, "Busy flag of " + AddressText(settings.SendTo) + " held by another program: the list was not attached to " +
                     sent.FlowFile + "; run zanlist again later.");
    return static_cast<int>(ZanlistExit::OutboundBusy);
  }
  Say(console, (sent.AlreadyThere ? "Already attached to " : "Attached to ") + AddressText(settings.SendTo) + " in " +
                   sent.FlowFile + ".");
  return static_cast<int>(ZanlistExit::Written);
}

int Fail(std::ostream& console, std::string_view line, int code) {
  console << line << "\r\n";
  console.flush();
  return code;
}

}  // namespace

// Problems are printed together, so one run shows everything to correct.
int ZanlistMain(const std::vector<std::string>& args, Disk& disk, const Clock& clock, std::ostream& console,
                const HostPathOf& hostPathOf) {
  try {
    ZanlistSettings settings;
    std::vector<std::string> problems = ReadSettings(disk, args, settings);
    if (!problems.empty()) {
      for (const std::string& problem : problems) Say(console, problem);
      Say(console, "No file list written.");
      return static_cast<int>(ZanlistExit::BadSettings);
    }
    return CatalogueAndWrite(disk, clock, console, settings, hostPathOf);
  } catch (const DosError& e) {
    // The DOS error number itself becomes the exit code.
    return Fail(console, e.what(), e.Code);
  } catch (const std::bad_alloc&) {
    return Fail(console, "Runtime error 203 (out of memory)", 203);
  }
}

}  // namespace zlx
