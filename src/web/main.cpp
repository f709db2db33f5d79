// zanderlox-web: publishes the file lists a Zanderlox station holds as a
// static web site, with the netmail search run in the browser.
#include <malloc.h>

#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "core/exit_code.h"
#include "core/posix_disk.h"
#include "core/run.h"
#include "core/text.h"
#include "core/version.h"
#include "web/codepage.h"
#include "web/site.h"

namespace zlx::web {
namespace {

const char kUsage[] =
    "Usage: zanderlox-web [-c FILE] -o DIR [--codepage NAME] [--all]\n"
    "\n"
    "Writes the file lists of the Zanderlox station in the current directory\n"
    "as a static web site in DIR: index.html, one page per node, search.html\n"
    "and catalogue.json.gz. The site is written beside DIR and then takes its\n"
    "place; DIR must be new, empty or a site this program wrote. The pages of\n"
    "lists unchanged since the site in DIR was written are kept from it.\n"
    "\n"
    "  -c FILE          read the configuration from FILE instead of zandrlox.cfg\n"
    "  -o DIR           the directory of the site\n"
    "  --codepage NAME  the code page of the lists' bytes from 128 up:\n"
    "                   CP437 (the default), CP850, CP866 or LATIN-1\n"
    "  --all            make every page anew, keeping nothing from DIR\n"
    "  --help           show this text and exit\n"
    "  --version        show the version and exit\n"
    "\n"
    "Exit codes: 0 site written, 3 bad arguments or configuration, 8 the output\n"
    "directory cannot take the site (its parent missing or not writable, or it\n"
    "holds files of others), 203 out of memory, other values a DOS error number\n"
    "of a failed file operation.\n";

// The output directory cannot take the site (its parent missing or not
// writable, a file in its place, files of the sysop's in it): apart from 3,
// a bad argument or configuration, so a script can tell the two apart.
constexpr int kTargetRefused = 8;

struct WebArguments {
  std::vector<std::string> ConfigFiles;  // each -c FILE, in order
  SiteOptions Site;
  std::string Problem;
};

// Takes "-c FILE" and "-cFILE" alike, and so for -o.
WebArguments ReadWebArguments(const std::vector<std::string>& args) {
  WebArguments a;
  for (std::size_t i = 0; i < args.size() && a.Problem.empty(); ++i) {
    const std::string& arg = args[i];
    auto value = [&](std::size_t prefix) -> std::string {
      if (arg.size() > prefix) return arg.substr(prefix);
      if (i + 1 < args.size()) return args[++i];
      a.Problem = "Option " + arg + " needs a value.";
      return "";
    };
    if (arg.rfind("--codepage", 0) == 0) {
      std::string name = arg.size() > 10 && arg[10] == '=' ? arg.substr(11) : value(10);
      if (!a.Problem.empty()) break;
      auto page = CodePageNamed(name);
      if (page) a.Site.Page = *page;
      else a.Problem = "Unknown code page - \"" + name + "\"; known are " + CodePageNames() + ".";
    } else if (arg == "--all") {
      a.Site.KeepNothing = true;
    } else if (arg.rfind("-c", 0) == 0) {
      std::string name = value(2);
      if (a.Problem.empty()) a.ConfigFiles.push_back(name);
    } else if (arg.rfind("-o", 0) == 0) {
      a.Site.OutputDir = value(2);
    } else {
      a.Problem = "Unknown argument - \"" + arg + "\".";
    }
  }
  if (a.Problem.empty() && a.Site.OutputDir.empty()) a.Problem = "No output directory; give one with -o DIR.";
  return a;
}

// The configuration named by -c, as the server takes it: the last one that
// exists is read, and each that does not is said.
void UseConfigFiles(Run& run, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (FileMissing(run.disk, name)) run.Say("Error opening " + name + " as configuration file.");
    else run.config.ConfigFileName = name;
  }
}

int WriteStationSite(Run& run, const WebArguments& a) {
  if (!a.Problem.empty()) {
    run.Say(a.Problem);
    return Code(ExitCode::StartupFailed);
  }
  UseConfigFiles(run, a.ConfigFiles);
  ReadConfigFile(run.disk, run.console, run.config, run.zones);
  if (!CheckServerConfig(run.console, run.config)) return Code(ExitCode::StartupFailed);
  try {
    SiteReport report = WriteSite(run, a.Site);
    run.Say("Wrote " + IntText(report.Nodes) + (report.Nodes == 1 ? " node page with " : " node pages with ") +
            IntText(report.Files) + (report.Files == 1 ? " file to " : " files to ") +
            a.Site.OutputDir + ".");
    return 0;
  } catch (const SiteRefused& e) {
    run.Say(e.what());
    return kTargetRefused;
  }
}

}  // namespace
}  // namespace zlx::web

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "--help") {
    std::cout << zlx::web::kUsage;
    return 0;
  }
  if (args.size() == 1 && args[0] == "--version") {
    std::cout << "zanderlox-web " << zlx::kVersion << "\n";
    return 0;
  }
  std::ios::sync_with_stdio(false);
  // A site is hundreds of megabytes of pages and JSON made in large,
  // short-lived buffers on many threads. Memory freed is kept for the next
  // node instead of being handed back to the system and faulted in again:
  // the run is short and ends soon after its largest buffer.
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_TOP_PAD, 256 << 20);
  zlx::RealDisk disk;
  zlx::SystemClock clock;
  zlx::Run run(disk, clock, std::cout);
  try {
    return zlx::web::WriteStationSite(run, zlx::web::ReadWebArguments(args));
  } catch (const zlx::DosError& e) {
    std::cout << e.what() << "\r\n";
    return e.Code;
  } catch (const std::bad_alloc&) {
    std::cout << "Runtime error 203 (out of memory)\r\n";
    return 203;
  }
}
