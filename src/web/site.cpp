// The site's writing and its replacement of the one before.
#include "web/site.h"

#include <algorithm>
#include <deque>
#include <future>
#include <memory>
#include <thread>

#include "core/text.h"
#include "core/version.h"
#include "filelists/catalogue.h"
#include "service/listings.h"
#include "web/assets.h"
#include "web/catalogue_json.h"
#include "web/escape.h"
#include "web/locked_disk.h"
#include "web/pages.h"
#include "web/search_index.h"

namespace zlx::web {

namespace {

// The extensions of the files a site consists of.
const char* const kSiteExtensions[] = {"html", "css", "js", "json"};

// Writes the pieces of a file as they are, without a copy through a buffer:
// the pages are large and already whole.
class SiteFile {
 public:
  SiteFile(Disk& disk, const std::string& path) : handle_(disk.OpenWrite(path, false)) {}
  void Write(std::string_view bytes) { handle_->Write(bytes.data(), bytes.size()); }
  void Close() { handle_->Close(); }

 private:
  std::unique_ptr<WriteHandle> handle_;
};

void WriteFile(Disk& disk, const std::string& path, std::string_view bytes) {
  SiteFile out(disk, path);
  out.Write(bytes);
  out.Close();
}

std::string WrittenStamp(const DosDateTime& t) {
  auto two = [](int v) { return std::string(v < 10 ? "0" : "") + IntText(v); };
  return IntText(t.Year) + "-" + two(t.Month) + "-" + two(t.Day) + " " + two(t.Hour) + ":" + two(t.Minute);
}

// Removes a site directory this program wrote, with its files. Anything else
// found in it keeps the directory (and is reported by the caller).
bool RemoveSite(Disk& disk, const std::string& dir) {
  for (const char* ext : kSiteExtensions)
    for (const std::string& name : disk.ListFiles(dir, ext)) disk.Remove(JoinPath(dir, name));
  const std::string mark = JoinPath(dir, kSiteMark);
  if (!FileMissing(disk, mark)) disk.Remove(mark);
  try {
    disk.RemoveDirectory(dir);
    return true;
  } catch (const DosError& e) {
    if (e.Code != Code(DosCode::AccessDenied)) throw;
    return false;
  }
}

bool IsSite(Disk& disk, const std::string& dir) { return !FileMissing(disk, JoinPath(dir, kSiteMark)); }

// The output directory may be missing, empty or an earlier site: nothing a
// sysop keeps there is ever removed.
void CheckTarget(Disk& disk, const std::string& dir) {
  if (FileMissing(disk, dir) || IsSite(disk, dir)) return;
  if (!disk.IsDirectory(dir)) throw SiteRefused(dir + " is a file, not a directory.");
  try {
    disk.RemoveDirectory(dir);  // only an empty directory goes
  } catch (const DosError& e) {
    if (e.Code != Code(DosCode::AccessDenied)) throw;
    throw SiteRefused(dir + " holds files not written by zanderlox-web; name a new or empty directory.");
  }
}

void ClearLeftover(Disk& disk, const std::string& dir) {
  if (FileMissing(disk, dir)) return;
  if (!IsSite(disk, dir) || !RemoveSite(disk, dir))
    throw SiteRefused(dir + " is in the way and holds files not written by zanderlox-web.");
}

// The large strings of one node: the list as read, its page, its JSON and
// its index records. They go back and forth between the reading and the
// making of nodes, so that their memory serves node after node instead of
// being fetched from the system (and cleared by it) for every one.
struct NodeBuffers {
  std::string List, Page, Json, Records;
};

// What the site takes from one node, made away from the disk.
struct RenderedNode {
  NodeSummary Summary;
  NodeBuffers Made;  // Page and Json filled; List and Records hold memory to be used again
  std::string IndexPiece;
};

// Makes a node and writes its page (through the shared disk: this runs on a
// thread of its own); the JSON and the index piece go to the caller, who
// puts them in catalogue order.
RenderedNode Render(HeldList list, NodeBuffers buffers, Run& run, Disk& disk, const std::string& staging,
                    const SiteFacts& site, bool first) {
  const WebNode node = ReadWebNode(list, run.config, run.clock);
  buffers.List = std::move(list.Bytes);
  NodePage(site, node, buffers.Page);
  WriteFile(disk, JoinPath(staging, node.PageName()), buffers.Page);
  CatalogueJsonNode(node, site.Page, first, buffers.Json);
  std::string piece = IndexPiece(node, site.Page, buffers.Records);
  return {{node.ListName, node.PageName(), node.PageHref(), node.Listing, node.FileCount()},
          std::move(buffers),
          std::move(piece)};
}

// Buffers larger than this are let go: a few big lists should not leave
// every buffer as large as theirs.
constexpr std::size_t kKeptBufferBytes = std::size_t{8} << 20;

void Keep(std::vector<NodeBuffers>& spare, NodeBuffers&& buffers) {
  for (std::string* s : {&buffers.List, &buffers.Page, &buffers.Json, &buffers.Records})
    if (s->capacity() > kKeptBufferBytes) std::string().swap(*s);
  spare.push_back(std::move(buffers));
}

std::string Trimmed(const std::string& dir) {
  std::string d = dir;
  while (d.size() > 1 && (d.back() == '/' || d.back() == '\\')) d.pop_back();
  return d;
}

}  // namespace

SiteReport WriteSite(Run& run, const SiteOptions& options) {
  // Every file operation of the writing goes through one lock: the workers
  // write their node pages while this thread reads the lists.
  LockedDisk disk(run.disk);
  const std::string target = Trimmed(options.OutputDir);
  const std::string staging = target + ".new", old = target + ".old";
  CheckTarget(disk, target);
  ClearLeftover(disk, staging);
  ClearLeftover(disk, old);
  disk.MakeDirectory(staging);
  WriteFile(disk, JoinPath(staging, kSiteMark),
            "Written by zanderlox-web: this directory is replaced whole each time the site is written.\r\n");

  SiteFacts site;
  site.StationAddress = AddressText(run.config.SystemAddress);
  site.StationZone = run.config.SystemAddress.Zone;
  site.Title = run.config.OriginLine.empty() ? "Zanderlox " + site.StationAddress
                                             : ToUtf8(run.config.OriginLine, options.Page);
  site.Page = options.Page;
  site.Written = WrittenStamp(run.Now());

  const FileListCatalogue catalogue = BuildFileListCatalogue(disk, run.config.FileListPath);
  CountZones(run, catalogue);
  SiteFile json(disk, JoinPath(staging, "catalogue.json"));
  json.Write(CatalogueJsonHead(site, run.zones));
  std::vector<std::string> pieces;
  std::vector<NodeSummary> summaries;
  SiteReport report;
  // Each node's page, JSON and index piece are made on a thread of their
  // own, which also writes the page, while the next lists are read; the
  // lists are read and catalogue.json and the index written here, in
  // catalogue order. Several nodes per processor are kept going, so that
  // a large list at the front does not leave the processors idle, up to a
  // bound on the bytes of the lists held.
  struct Pending {
    std::future<RenderedNode> Result;
    std::size_t Bytes;
  };
  std::deque<Pending> inFlight;
  std::vector<NodeBuffers> spare;
  const std::size_t window = 4 * std::max(2u, std::thread::hardware_concurrency());
  constexpr std::size_t kHeldBytesLimit = std::size_t{128} << 20;
  std::size_t heldBytes = 0;
  auto takeFront = [&] {
    RenderedNode r = inFlight.front().Result.get();
    heldBytes -= inFlight.front().Bytes;
    inFlight.pop_front();
    json.Write(r.Made.Json);
    Keep(spare, std::move(r.Made));
    pieces.push_back(std::move(r.IndexPiece));
    report.Files += r.Summary.Files;
    ++report.Nodes;
    summaries.push_back(std::move(r.Summary));
  };
  bool first = true;
  for (const std::string& listName : catalogue) {
    run.Say("Reading " + JoinPath(run.config.FileListPath, listName + ".asf"));
    NodeBuffers buffers;
    if (!spare.empty()) {
      buffers = std::move(spare.back());
      spare.pop_back();
    }
    HeldList list = LoadList(disk, run.config, listName, std::move(buffers.List));
    const std::size_t bytes = list.Bytes.size();
    heldBytes += bytes;
    inFlight.push_back({std::async(std::launch::async,
                                   [list = std::move(list), buffers = std::move(buffers), &site, &run, &disk, &staging,
                                    first]() mutable {
                                     return Render(std::move(list), std::move(buffers), run, disk, staging,
                                                   site, first);
                                   }),
                        bytes});
    first = false;
    while (inFlight.size() >= window || (heldBytes > kHeldBytesLimit && inFlight.size() > 1)) takeFront();
  }
  while (!inFlight.empty()) takeFront();
  json.Write(CatalogueJsonTail());
  json.Close();
  const std::string settings = "\"station\": " + Json(site.StationAddress) + ", \"zone\": " +
                               IntText(site.StationZone) + ", \"codepage\": " + Json(CodePageName(site.Page));
  SiteFile script(disk, JoinPath(staging, "search-index.js"));
  for (std::string_view part : IndexScript(settings, pieces)) {
    script.Write(part);
    report.IndexBytes += part.size();
  }
  script.Close();
  WriteFile(disk, JoinPath(staging, "search.js"), kSearchScript);
  WriteFile(disk, JoinPath(staging, "style.css"), kStyleSheet);
  WriteFile(disk, JoinPath(staging, "search.html"), SearchPage(site, run.zones));
  WriteFile(disk, JoinPath(staging, "index.html"), IndexPage(site, summaries, run.zones));

  // The new site takes the old one's place in two renames; the old one goes last.
  const bool replacing = !FileMissing(disk, target);
  if (replacing) disk.Rename(target, old);
  disk.Rename(staging, target);
  if (replacing && !RemoveSite(disk, old))
    run.Say("Kept " + old + ": it holds files not written by zanderlox-web.");
  return report;
}

}  // namespace zlx::web
