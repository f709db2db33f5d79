// zanderlox-msg: the sysop's look into the netmail directory. `show` prints
// stored messages readably, `write` composes a request message under the next
// free number, `list` prints a file list line by line.
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/files.h"
#include "core/posix_disk.h"
#include "core/text.h"
#include "netmail/message.h"
#include "netmail/scan.h"
#include "tools/msgtext.h"

namespace {

using zlx::tools::Composed;

// These become the exit status of the process. ToolError carries one of the two failure codes from
// where a problem is found up to Show or main, and main adds the hint about --help for the usage
// code only.
constexpr int kOk = 0;
constexpr int kFileProblem = 1;
constexpr int kUsageProblem = 2;

// The usage of each subcommand, printed by `zanderlox-msg SUB --help`; the
// whole text is all three after one another.
const char kShowUsage[] =
    "  zanderlox-msg show [--raw] FILE...\n";
const char kWriteUsage[] =
    "  zanderlox-msg write DIR --from-addr ADDR --to-addr ADDR [--from NAME] [--to NAME]\n"
    "                [--subject TEXT] [--attr LIST] [--date TEXT] [--kludge TEXT]...\n"
    "                [--no-kludges] [--body FILE]\n";
const char kListUsage[] =
    "  zanderlox-msg list FILE...\n";
const char kShowText[] =
    "show   prints stored messages (*.msg): names with addresses (INTL, FMPT and TOPT\n"
    "       applied), attributes, date, kludge lines and text; --raw adds every header\n"
    "       field as stored.\n";
const char kWriteText[] =
    "write  composes a message into the netmail directory DIR under the highest\n"
    "       message number there plus one, and never as 1.msg, which tossers keep\n"
    "       as the area's marker and never send: an empty directory gets 2.msg.\n"
    "       The text comes from --body FILE or from standard input; its lines are\n"
    "       given CR line ends. INTL is always written, FMPT and TOPT for points,\n"
    "       unless --no-kludges. The attributes are Local and KillSent, as a tosser\n"
    "       wants a message written here before it packs it; --attr replaces them\n"
    "       with names such as private,crash or numbers.\n"
    "       Defaults: --from Sysop --to Zanderlox --attr local,killsent.\n";
const char kListText[] =
    "list   prints file lists (*.asf, *.bad) one line per list line: code, value.\n";
const char kExitCodes[] =
    "Exit codes: 0 done, 1 a file could not be read or written, or is not what\n"
    "show reads, 2 bad command line.\n";

std::string Usage() {
  return std::string("Usage:\n") + kShowUsage + kWriteUsage + kListUsage + "\n" + kShowText + kWriteText +
         kListText + "\n" + kExitCodes;
}

// The usage of one subcommand; none for a name that is no subcommand.
std::optional<std::string> SubcommandUsage(const std::string& command) {
  // One row per subcommand. A new one needs a row here, a place in Usage and a branch in Main;
  // without the row, its --help is not answered.
  struct Entry {
    const char* Name;
    const char* Synopsis;
    const char* Text;
  };
  static const Entry kEntries[] = {
      {"show", kShowUsage, kShowText}, {"write", kWriteUsage, kWriteText}, {"list", kListUsage, kListText}};
  for (const Entry& e : kEntries)
    if (command == e.Name) return std::string("Usage:\n") + e.Synopsis + "\n" + e.Text + "\n" + kExitCodes;
  return std::nullopt;
}

// Looks at each argument after the subcommand, wherever it stands, so Main can answer with help
// before the other arguments are checked or a file is touched.
bool AsksForHelp(const std::vector<std::string>& args) {
  for (const std::string& a : args)
    if (a == "--help" || a == "-h") return true;
  return false;
}

struct ToolError {
  int Code;
  std::string Text;
};

// As this does not return, functions with a result may end in a call to it with no return after
// it, as ReadWhole and Main do. Thrown inside Show's file loop it ends the work on one file;
// elsewhere it ends the run in main.
[[noreturn]] void Fail(int code, const std::string& text) { throw ToolError{code, text}; }

std::string DosReason(int code) {
  switch (code) {
    case zlx::Code(zlx::DosCode::FileNotFound): return "no such file";
    case zlx::Code(zlx::DosCode::PathNotFound): return "no such directory";
    case zlx::Code(zlx::DosCode::AccessDenied): return "access denied";
    case zlx::Code(zlx::DosCode::DiskFull): return "disk full";
    default: return "DOS error " + std::to_string(code);
  }
}

// Reads in parts of up to 65536 bytes until a part comes back empty, so an empty file gives an
// empty string. A DosError from opening or reading becomes a ToolError that names the path, which
// leaves the callers one kind of error to handle.
std::string ReadWhole(zlx::Disk& disk, const std::string& path) {
  if (disk.IsDirectory(path)) Fail(kFileProblem, path + ": is a directory");
  try {
    zlx::InFile in(disk, path);
    std::string bytes;
    for (std::string chunk; !(chunk = in.ReadBytes(1 << 16)).empty();) bytes += chunk;
    return bytes;
  } catch (const zlx::DosError& e) {
    Fail(kFileProblem, "cannot read " + path + ": " + DosReason(e.Code));
  }
}

int Show(zlx::Disk& disk, const std::vector<std::string>& args, bool listMode) {
  zlx::tools::ShowOptions options;
  std::vector<std::string> files;
  // The whole list is sorted out before the first file is read, so --raw applies to each file
  // wherever it stands, and an unknown option stops the run before output. In list mode --raw is
  // itself unknown. A lone "-" is taken as a file name here.
  for (const std::string& a : args) {
    if (!listMode && a == "--raw") options.Raw = true;
    else if (a.size() > 1 && a[0] == '-') Fail(kUsageProblem, "unknown option " + a);
    else files.push_back(a);
  }
  if (files.empty()) Fail(kUsageProblem, "no file named");
  int result = kOk;
  for (const std::string& file : files) {
    // The try is inside the loop so that one bad file is reported on standard error and the files
    // after it are still shown. A later success does not reset result, so the exit status tells of
    // the failure.
    try {
      std::string bytes = ReadWhole(disk, file);
      if (files.size() > 1) std::cout << "=== " << file << "\n";
      if (listMode) {
        std::cout << zlx::tools::RenderList(bytes);
      } else {
        // Must come before RenderMessage: that returns nothing for bytes shorter than a header,
        // and its result is dereferenced unchecked on the next line.
        if (auto why = zlx::tools::NotAStoredMessage(bytes)) Fail(kFileProblem, file + ": " + *why);
        std::cout << *zlx::tools::RenderMessage(bytes, options);
      }
      if (files.size() > 1) std::cout << "\n";
    } catch (const ToolError& e) {
      std::cerr << "zanderlox-msg: " << e.Text << "\n";
      result = e.Code;
    }
  }
  return result;
}

// --name VALUE or --name=VALUE.
struct Options {
  // Keyed by the name with its dashes, such as "--from". A name given twice keeps the last value,
  // while --kludge lines are collected in order in Kludges. A name not given has no entry, which
  // is how Write tells a default from an empty value.
  std::map<std::string, std::string> Values;
  std::vector<std::string> Kludges;
  std::vector<std::string> Positional;
  bool NoKludges = false;
};

Options ReadOptions(const std::vector<std::string>& args) {
  static const char* const kWithValue[] = {"--from", "--from-addr", "--to", "--to-addr", "--subject",
                                           "--attr", "--date", "--body", "--kludge"};
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string a = args[i];
    if (a == "--no-kludges") {
      o.NoKludges = true;
      continue;
    }
    if (a.size() < 2 || a[0] != '-' || a == "-") {
      o.Positional.push_back(a);
      continue;
    }
    std::string name = a, value;
    bool inline_ = false;
    // The first "=" splits, so --subject=a=b gives the value a=b. With --subject= the value is
    // empty, and inline_ keeps the next argument from being taken in its place.
    if (std::size_t eq = a.find('='); eq != std::string::npos) {
      name = a.substr(0, eq);
      value = a.substr(eq + 1);
      inline_ = true;
    }
    bool known = false;
    for (const char* k : kWithValue) known = known || name == k;
    if (!known) Fail(kUsageProblem, "unknown option " + name);
    if (!inline_) {
      if (i + 1 >= args.size()) Fail(kUsageProblem, name + " needs a value");
      // The next argument is taken as it stands, even with a leading dash, which is how "--body -"
      // gets its value. The increment steps past it so that the loop does not read it again as an
      // option.
      value = args[++i];
    }
    if (name == "--kludge") o.Kludges.push_back(value);
    else o.Values[name] = value;
  }
  return o;
}

zlx::NodeAddress AddressOption(const Options& o, const std::string& name) {
  auto it = o.Values.find(name);
  if (it == o.Values.end()) Fail(kUsageProblem, name + " is required");
  auto address = zlx::tools::ParseFullAddress(it->second);
  if (!address)
    Fail(kUsageProblem, "bad address for " + name + ": \"" + it->second +
                            "\" (zone:net/node or zone:net/node.point, numbers up to 32767)");
  return *address;
}

// Without --body, or with "-" as its value, the text is read from standard input to its end, which
// waits on a terminal. Write calls this after its option and directory checks, so those errors are
// reported without waiting for input.
std::string ReadBody(zlx::Disk& disk, const Options& o) {
  auto it = o.Values.find("--body");
  if (it != o.Values.end() && it->second != "-") {
    if (zlx::FileMissing(disk, it->second)) Fail(kFileProblem, "cannot read " + it->second + ": no such file");
    return ReadWhole(disk, it->second);
  }
  std::ostringstream s;
  s << std::cin.rdbuf();
  return s.str();
}

// First fills a Composed from the options and rejects bad ones, then reads the body, picks a
// number and writes. Nothing is created in the directory until those checks have passed.
int Write(zlx::Disk& disk, const std::vector<std::string>& args) {
  Options o = ReadOptions(args);
  if (o.Positional.size() != 1) Fail(kUsageProblem, "write takes one netmail directory");
  const std::string dir = o.Positional[0];
  Composed m;
  m.Orig = AddressOption(o, "--from-addr");
  m.Dest = AddressOption(o, "--to-addr");
  if (o.Values.count("--from")) m.From = o.Values["--from"];
  if (o.Values.count("--to")) m.To = o.Values["--to"];
  if (o.Values.count("--subject")) m.Subject = o.Values["--subject"];
  // A tosser packs only what was written on this system (Local), and removes
  // it once it is packed (KillSent), as it does with its own editor's mail.
  m.Attribute = zlx::kAttrLocal | zlx::kAttrKillSent;
  if (o.Values.count("--attr")) {
    if (auto e = zlx::tools::ParseAttributes(o.Values["--attr"], m.Attribute)) Fail(kUsageProblem, *e);
  }
  // The widths count bytes, not letters: a value of exactly 36 bytes passes for a name, and a
  // letter that takes two bytes counts twice. Options not given are skipped, as the defaults are
  // short.
  for (const auto& [name, width] : {std::pair{"--from", 36}, {"--to", 36}, {"--subject", 72}}) {
    auto it = o.Values.find(name);
    if (it != o.Values.end() && it->second.size() > static_cast<std::size_t>(width))
      Fail(kUsageProblem, std::string(name) + " is longer than its " + std::to_string(width) + "-byte field");
  }
  if (o.Values.count("--date")) {
    m.Date = o.Values["--date"];
    if (m.Date.size() > 19) Fail(kUsageProblem, "--date is longer than 19 characters");
  } else {
    m.Date = zlx::DateField(zlx::SystemClock().Now());
  }
  m.Kludges = !o.NoKludges;
  m.ExtraKludges = o.Kludges;
  if (!disk.IsDirectory(dir)) Fail(kFileProblem, "no such directory: " + dir);

  m.Body = zlx::tools::SplitLines(ReadBody(disk, o));
  int highest = 0;
  for (const std::string& name : disk.ListFiles(dir, "msg"))
    highest = std::max(highest, zlx::MessageNumberOf(name));
  if (highest >= 32767) Fail(kFileProblem, dir + " holds message 32767: renumber it first");
  // 1.msg is the high-water mark of tossers that keep one; they never send it.
  constexpr int kFirstSentNumber = 2;
  // An empty directory and one holding just 1.msg both give 2, while a highest number of 7 gives
  // 8. The test above keeps the result at 32767 or less.
  const int number = std::max(highest + 1, kFirstSentNumber);
  // The message is written under another extension in the same directory, such as 8.tmp for 8.msg,
  // and takes its .msg name once it is complete. A program looking for *.msg thus does not meet it
  // half written.
  const std::string temp = zlx::JoinPath(dir, std::to_string(number) + ".tmp");
  std::string path = zlx::MessagePath(dir, number);
  try {
    zlx::OutFile out(disk, temp);
    out.Write(zlx::tools::ComposeMessage(m));
    // Closed before the rename, so the file is finished when it gets its name. If 8.msg is taken
    // by then, the loop moves n and path on together to 9.msg and so on; when 32767 is taken too
    // it throws, and the handler below removes the temporary file.
    out.Close();
    // A tosser may have written that number meanwhile: never over its message.
    for (int n = number; !disk.RenameNew(temp, path); path = zlx::MessagePath(dir, ++n))
      if (n >= 32767) throw zlx::DosError(zlx::Code(zlx::DosCode::AccessDenied), path);
  } catch (const zlx::DosError& e) {
    // Leave no half-made message behind for the next write to trip over.
    try {
      // The file may be absent if creating it was what failed. An error during this tidying is
      // swallowed so that the first error, still held in e, is the one reported.
      if (!zlx::FileMissing(disk, temp)) disk.Remove(temp);
    } catch (const zlx::DosError&) {
    }
    Fail(kFileProblem, "cannot write " + path + ": " + DosReason(e.Code));
  }
  std::string shown = path;
  for (char& c : shown)
    if (c == '\\') c = '/';
  std::cout << "Wrote " << shown << "\n";
  return kOk;
}

int Main(const std::vector<std::string>& args) {
  if (args.empty()) Fail(kUsageProblem, "no command given (show, write or list); see --help");
  const std::string& command = args[0];
  std::vector<std::string> rest(args.begin() + 1, args.end());
  if (command == "--help" || command == "-h") {
    std::cout << Usage();
    return kOk;
  }
  if (command == "--version") {
    std::cout << "zanderlox-msg " << zlx::kVersion << "\n";
    return kOk;
  }
  // An unknown name has no usage, so it falls through to the error at the end even with --help
  // after it.
  if (auto usage = SubcommandUsage(command); usage && AsksForHelp(rest)) {
    std::cout << *usage;
    return kOk;
  }
  zlx::RealDisk disk;
  if (command == "show") return Show(disk, rest, false);
  if (command == "list") return Show(disk, rest, true);
  if (command == "write") return Write(disk, rest);
  Fail(kUsageProblem, "unknown command " + command + " (show, write or list)");
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Main(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const ToolError& e) {
    std::cerr << "zanderlox-msg: " << e.Text << "\n";
    if (e.Code == kUsageProblem) std::cerr << "Try zanderlox-msg --help.\n";
    return e.Code;
  }
}
