// The site's writing and its replacement of the one before.
#include "web/site.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#include <sys/resource.h>

#include <algorithm>
#include <deque>
#include <exception>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "core/fast_disk.h"
#include "core/processors.h"
#include "core/text.h"
#include "core/version.h"
#include "core/workers.h"
#include "filelists/catalogue.h"
#include "service/listings.h"
#include "web/assets.h"
#include "web/catalogue_json.h"
#include "web/escape.h"
#include "core/locked_disk.h"
#include "web/pages.h"
#include "web/search_index.h"
#include "web/site_in_place.h"
#include "web/site_state.h"

namespace zlx::web {

namespace {

// The extensions of the files a site consists of.
// (json: catalogue.json of a site of an earlier version, to be replaced.)
const char* const kSiteExtensions[] = {"html", "css", "js", "gz", "json"};

const std::string& CatalogueBetween() {
  static const std::string between = GzipMember(kCatalogueJsonBetween);
  return between;
}

std::string WrittenStamp(const DosDateTime& t) {
  auto two = [](int v) { return std::string(v < 10 ? "0" : "") + IntText(v); };
  return IntText(t.Year) + "-" + two(t.Month) + "-" + two(t.Day) + " " + two(t.Hour) + ":" + two(t.Minute);
}

// The last of removing a site directory once its pages are gone: its mark
// (and one a rewrite cut short left aside), and the directory itself unless
// it holds anything else (then false).
bool RemoveEmptiedSite(Disk& disk, const std::string& dir) {
  for (const std::string& name : {std::string(kSiteMark), kAside + std::string(kSiteMark)}) {
    const std::string mark = JoinPath(dir, name);
    if (!FileMissing(disk, mark)) disk.Remove(mark);
  }

  try {
    disk.RemoveDirectory(dir);
    return true;
  } catch (const DosError& e) {
    if (e.Code != Code(DosCode::AccessDenied)) throw;
    return false;
  }
}

// Removes a site directory this program wrote, with its files. Anything else
// found in it keeps the directory (and is reported by the caller).
bool RemoveSite(Disk& disk, const std::string& dir) {
  for (const char* ext : kSiteExtensions)
    for (const std::string& name : disk.ListFiles(dir, ext)) disk.Remove(JoinPath(dir, name));
  return RemoveEmptiedSite(disk, dir);
}

bool IsSite(Disk& disk, const std::string& dir) { return !FileMissing(disk, JoinPath(dir, kSiteMark)); }

// The output directory may be missing, empty or an earlier site: nothing a
// sysop keeps there is ever removed.
// The site is written beside the target and takes its place by a rename,
// so the target's parent must exist and be writable by whoever runs this.
void CheckParent(Disk& disk, const std::string& dir, const std::string& staging) {
  const std::size_t cut = dir.find_last_of("/\\");
  const std::string parent = cut == std::string::npos ? "." : cut == 0 ? dir.substr(0, 1) : dir.substr(0, cut);
  const int code = disk.ProbeWrite(staging);
  if (code == Code(DosCode::PathNotFound))
    throw SiteRefused("The directory " + parent + " that is to hold " + dir +
                      " does not exist; make it first, or name another directory.");
  if (code == Code(DosCode::AccessDenied) && !disk.IsDirectory(staging))
    throw SiteRefused("Cannot write in " + parent + ": the site is written beside " + dir +
                      " and then takes its place. Give " + parent +
                      " to the user running zanderlox-web, or write the site in a directory of that user's"
                      " and make " + dir + " a symbolic link to it.");
}

void CheckTarget(Disk& disk, const std::string& dir, const std::string& staging) {
  CheckParent(disk, dir, staging);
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
  // A link under the staging name is no site of ours: following it would
  // clear, then write, the directory it points to.
  if (disk.IsSymlink(dir)) return disk.Remove(dir);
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

// Work that only has to be done (or fail), handed to threads of their own:
// its pieces are nothing.
struct Done {};
using Aside = Workers<std::function<void()>, Done>;

Aside::MakeWork RunningTasks() {
  return [] { return [](std::function<void()>& task, Aside::Handing&) { task(); }; };
}

// Waits for the oldest work handed aside; raises its fault.
template <class In>
void Await(Workers<In, Done>& aside) {
  Done done;
  aside.TakeItem(done, [](Done&) {});
}

// What the site takes from one node, made away from the disk or kept from
// the site before.
struct RenderedNode {
  NodeSummary Summary;
  NodeBuffers Made;  // Json filled, the rest given back to the worker that made it
  std::string Grams;          // the trigram buckets of its texts (GramBits)
  std::size_t PieceBytes = 0;  // its piece file, as written
  std::string PieceTag;        // the tag in its name
  std::optional<NodeRecord> Kept;  // where the node's JSON and index piece lie in the old files, when kept
};

// Makes a node and writes its page and piece file (through the shared disk:
// this runs on a thread of its own); the JSON and the index piece go to the
// caller, who puts them in catalogue order.
RenderedNode Render(HeldList list, NodeBuffers buffers, Run& run, Disk& disk, Placement& placement,
                    const SiteFacts& site) {
  const WebNode node = ReadWebNode(list, run.config);
  NodePage(site, node, buffers.Page);
  WriteFile(disk, placement.Aside(node.PageName()), buffers.Page);
  CatalogueJsonNode(node, site.Page, buffers.Json);
  buffers.Json = GzipMember(buffers.Json);
  const std::string piece = PieceScript(ToUtf8(node.ListName, site.Page), IndexPiece(node, site.Page, buffers.Records));
  std::string tag = ContentTag(piece);
  placement.WriteNamed(disk, PieceFileName(node.PageName(), tag), piece);
  std::string grams = GramBits(buffers.Records);
  buffers.List = std::move(list.Bytes);  // the node views it up to here
  return {{node.ListName, node.PageName(), node.PageHref(), node.Listing, node.FileCount()},
          std::move(buffers),
          std::move(grams),
          piece.size(),
          std::move(tag),
          std::nullopt};
}

// Buffers larger than this are let go: a few big lists should not leave
// every buffer as large as theirs.
constexpr std::size_t kKeptBufferBytes = std::size_t{8} << 20;

void Trim(NodeBuffers& buffers) {
  for (std::string* s : {&buffers.List, &buffers.Page, &buffers.Json, &buffers.Records})
    if (s->capacity() > kKeptBufferBytes) std::string().swap(*s);
}

void Keep(std::vector<NodeBuffers>& spare, NodeBuffers&& buffers) {
  Trim(buffers);
  spare.push_back(std::move(buffers));
}

// A worker's own buffers: the list as read, the page and the index records
// go no further than the worker that makes the node, so they serve its next
// node (only the JSON waits for its turn in catalogue.json.gz). Fewer buffers
// in all: fewer fresh pages to fault in and clear.
thread_local NodeBuffers t_workerBuffers;

RenderedNode RenderOnWorker(const std::string& listName, std::size_t bytes, std::string json, Run& run, Disk& disk,
                            Placement& placement, const SiteFacts& site) {
  NodeBuffers buffers = std::move(t_workerBuffers);
  buffers.Json = std::move(json);
  HeldList held = LoadList(disk, run.config, listName, std::move(buffers.List), bytes);
  RenderedNode made = Render(std::move(held), std::move(buffers), run, disk, placement, site);
  t_workerBuffers.List = std::move(made.Made.List);
  t_workerBuffers.Page = std::move(made.Made.Page);
  t_workerBuffers.Records = std::move(made.Made.Records);
  Trim(t_workerBuffers);
  return made;
}

// The pages of a buffer given back to the system now, on the thread that
// calls this, and the buffer let go. Otherwise they would go back only as
// the process ends, all on one thread, after the sysop's wait for the site
// is over in every other way: a few hundred megabytes of buffers, and more
// than a tenth of the whole write. Only the whole pages inside the buffer's
// own memory are given back (they read as zeros afterwards; nothing reads
// them again).
void GiveBack(std::string& buffer) {
  static const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto at = reinterpret_cast<std::uintptr_t>(buffer.data());
  const std::uintptr_t begin = (at + page - 1) / page * page, end = (at + buffer.capacity()) / page * page;
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
  std::string().swap(buffer);
}

void GiveBack(NodeBuffers& buffers) {
  for (std::string* s : {&buffers.List, &buffers.Page, &buffers.Json, &buffers.Records}) GiveBack(*s);
}

std::string Trimmed(const std::string& dir) {
  std::string d = dir;
  while (d.size() > 1 && (d.back() == '/' || d.back() == '\\')) d.pop_back();
  return d;
}

// Everything besides a node's list that goes into its page, JSON and index
// piece: when any of it differs, no node of the site before is kept.
std::string SettingsKey(const SiteFacts& site) {
  return std::string(kVersion) + '\n' + CodePageName(site.Page) + '\n' + site.StationAddress + '\n' +
         IntText(site.StationZone) + '\n' + site.Title;
}

// A file of node pieces in catalogue order, each between texts of its own
// (a separator before, a closing quote after), a piece made in this writing
// as given and a kept one from the old file. Kept pieces that lay one after
// the other in the old file, with the same texts between them that the new
// file puts there, are copied as one stretch: after one list changed that
// is a few large copies instead of one per node. A stretch is copied once it
// is large enough for the copy to pay, so that the copying goes on while the
// nodes come rather than all at the end.
class PieceFile {
 public:
  PieceFile(Disk& disk, const std::string& path, OldFile& old) : out_(disk, path), old_(old) {}
  // Text of the file's own (its head and tail).
  void Write(std::string_view text) {
    Flush();
    out_.Write(text);
  }
  // Gives where the piece lies in the new file.
  std::size_t Add(std::string_view before, std::string_view made, std::string_view after) {
    Flush();
    out_.Write(before);
    const std::size_t at = out_.Written();
    out_.Write(made);
    out_.Write(after);
    return at;
  }
  // The kept piece at..at+bytes of the old file; gives where it lies in the new one.
  std::size_t Keep(std::string_view before, std::size_t at, std::size_t bytes, std::string_view after) {
    const std::size_t here = Written() + before.size();
    if (stretchBytes_ > 0 && at == stretchFrom_ + stretchBytes_ + owed_.size() + before.size()) {
      stretchBytes_ = at + bytes - stretchFrom_;  // the texts between come along, as they lay there
    } else {
      Flush();
      out_.Write(before);
      stretchFrom_ = at;
      stretchBytes_ = bytes;
    }
    owed_ = after;
    if (stretchBytes_ >= kStretchBytes) Flush();
    return here;
  }
  void Close() {
    Flush();
    out_.Close();
  }
  // The bytes the file holds so far, the stretch not yet copied included.
  std::size_t Written() const { return out_.Written() + stretchBytes_ + owed_.size(); }

 private:
  void Flush() {
    if (stretchBytes_ == 0) return;
    old_.CopyTo(stretchFrom_, stretchBytes_, out_);
    stretchBytes_ = 0;
    out_.Write(owed_);
    owed_ = {};
  }
  // A few nodes' worth: the copy keeps pace with the nodes as they come,
  // so that little of it is left for the end (8 MB left about a third of
  // the bench station's catalogue to be copied after the last link).
  static constexpr std::size_t kStretchBytes = std::size_t{1} << 20;
  SiteFile out_;
  OldFile& old_;
  std::size_t stretchFrom_ = 0, stretchBytes_ = 0;
  std::string_view owed_;  // the text after the stretch's last piece
};

// A kept node as the index page shows it: all from the site before, its list unread.
RenderedNode KeptNode(const std::string& listName, const NodeRecord& record) {
  WebNode node;
  node.ListName = listName;
  RenderedNode kept;
  kept.Summary = {listName, node.PageName(), node.PageHref(), record.Listing, record.Files};
  kept.Grams = record.Grams;
  kept.PieceBytes = record.IndexBytes;
  kept.PieceTag = record.PieceTag;
  kept.Kept = record;
  return kept;
}

// What the node workers are handed: a node to make (a node kept from the
// site before is no work: its files stay where they lie).
struct NodeWork {
  const std::string* ListName = nullptr;
  std::size_t Bytes = 0;
  std::string Json;  // room for its JSON
};
using NodeWorkers = Workers<NodeWork, std::vector<RenderedNode>>;

SiteFacts StationFacts(const ServerConfig& config, CodePage page, const DosDateTime& now) {
  SiteFacts site;
  site.StationAddress = AddressText(config.SystemAddress);
  site.StationZone = config.SystemAddress.Zone;
  site.Title = config.OriginLine.empty() ? "Zanderlox " + site.StationAddress : ToUtf8(CleanText(config.OriginLine), page);
  site.Page = page;
  site.Written = WrittenStamp(now);
  return site;
}

// catalogue.json.gz as the nodes come, in catalogue order: the members made
// in this writing and the kept ones copied from the old file. The writing
// is done on a thread of its own: after one list changed nearly all of the
// file is copied forward, and the copy goes on while the index and the pages
// are written. Where a member will lie is known before it is written, from
// the lengths.
class CatalogueFile {
 public:
  CatalogueFile(Disk& disk, const std::string& path, OldFile& old) : file_(disk, path, old) {}
  void Write(std::string text) {
    end_ += text.size();
    Hand([this, text = std::move(text)] { file_.Write(text); });
  }
  // Each gives where the node's member will lie.
  std::size_t Add(std::string_view before, std::string made) {
    const std::size_t at = end_ + before.size();
    end_ = at + made.size();
    Hand([this, before, made = std::move(made)] { file_.Add(before, made, ""); });
    return at;
  }
  std::size_t Keep(std::string_view before, std::size_t from, std::size_t bytes) {
    const std::size_t at = end_ + before.size();
    end_ = at + bytes;
    Hand([this, before, from, bytes] { file_.Keep(before, from, bytes, ""); });
    return at;
  }
  // Gives the bytes written.
  std::size_t Close() {
    Settle(true);
    file_.Close();
    if (file_.Written() != end_) throw DosError(Code(DosCode::ReadFault), kCatalogueFile);  // never so
    return end_;
  }

 private:
  void Hand(std::function<void()> task) {
    Settle(false);
    writer_.Hand(std::move(task));
  }
  // Takes the writes done so far (all of them at the end), passing on the
  // first failure.
  void Settle(bool all) {
    while (!writer_.Empty() && (all || writer_.Ready())) Await(writer_);
  }
  PieceFile file_;
  std::size_t end_ = 0;
  Aside writer_{1, {.Items = SIZE_MAX}, RunningTasks()};  // last, so that it is gone before what its tasks use
};

// The search index beside the nodes' piece files (each written with its
// page): what the search page opens with, search-index.js, the nodes in
// catalogue order with their piece files, and the trigram groups made from
// every node's buckets. All of it is small and made anew each time; a group
// that came out as the site in place has it stays the file in place.
class IndexFile {
 public:
  IndexFile(Disk& disk, Placement& placement, const SiteFacts& site)
      : disk_(disk), placement_(placement), page_(site.Page) {
    settings_ = "\"station\": " + Json(site.StationAddress) + ", \"zone\": " + IntText(site.StationZone) +
                ", \"codepage\": " + Json(CodePageName(site.Page));
  }
  void Add(const RenderedNode& node) {
    entries_.push_back(Entry(node));
    grams_.push_back(node.Grams);
  }
  // Gives the bytes of search-index.js; tags is given the groups' tags.
  std::size_t Close(std::vector<std::string>& tags) {
    std::vector<const std::string*> bits;
    for (const std::string& g : grams_) bits.push_back(&g);
    // Each group is made and written on a thread of its own: they are the
    // last the writing waits for before the pages of the whole site.
    tags.assign(kGramGroups, std::string());
    using Groups = Workers<std::size_t, std::size_t>;
    Groups written(kGramGroups, {.Items = kGramGroups}, [this, &bits, &tags] {
      return [this, &bits, &tags](std::size_t& g, Groups::Handing& out) {
        const std::string script = GramScript(g, bits);
        tags[g] = ContentTag(script);
        placement_.WriteNamed(disk_, GramGroupName(g, tags[g]), script);
        std::size_t bytes = script.size();
        out.GiveLast(bytes);
      };
    });
    for (std::size_t g = 0; g < kGramGroups; ++g) written.Hand(g);
    std::vector<std::size_t> sizes;
    std::exception_ptr failed;
    std::size_t bytes = 0;
    for (std::size_t g = 0; g < kGramGroups; ++g) {
      try {
        written.TakeItem(bytes, [&sizes](std::size_t& b) { sizes.push_back(b); });
      } catch (...) {
        if (!failed) failed = std::current_exception();
      }
    }
    if (failed) std::rethrow_exception(failed);
    std::vector<std::string> names;
    for (std::size_t g = 0; g < kGramGroups; ++g) names.push_back(GramGroupName(g, tags[g]));
    const std::string manifest = IndexManifest(settings_, sizes, names, entries_);
    WriteFile(disk_, placement_.Aside("search-index.js"), manifest);
    return manifest.size();
  }

 private:
  Disk& disk_;
  Placement& placement_;
  std::string settings_;
  CodePage page_;
  std::string Entry(const RenderedNode& node) const {
    return "[" + Json(ToUtf8(node.Summary.ListName, page_)) + "," +
           Json(PieceFileName(node.Summary.PageHref, node.PieceTag)) + "," +
           IntText(static_cast<long>(node.PieceBytes)) + "]";
  }
  std::vector<std::string> entries_, grams_;
};

// The files of the site in place, held open from before it is replaced. A
// removed file's pages are given back to the system when its last name and
// handle go: with the handles held, the opening is done while the last
// nodes are made, and removing the old site is each name and then its
// handle, the files side by side. Holding is
// only for speed: a file that cannot be held is removed as it would be, and
// no more are held than a quarter of the files the process may have open
// (at most 256), so that the writing never runs short of handles.
class HeldSite {
 public:
  HeldSite() = default;
  HeldSite(Disk& disk, const std::string& dir) : most_(MostHeld()) {
    try {
      if (FileMissing(disk, dir) || !IsSite(disk, dir)) return;
      // catalogue.json.gz and the index first: the largest files by far.
      for (auto ext = std::rbegin(kSiteExtensions); ext != std::rend(kSiteExtensions); ++ext)
        for (const std::string& name : disk.ListFiles(dir, *ext)) Hold(disk, dir, name);
    } catch (const DosError&) {
    }
  }
  // Holds a file opened elsewhere, to go with the rest.
  void Take(std::unique_ptr<ReadHandle> handle) { others_.push_back(std::move(handle)); }
  // The handle held of the file of that name, to be let go once its name is
  // gone; nullptr when none is held.
  std::shared_ptr<ReadHandle> Of(const std::string& name) {
    auto it = byName_.find(UpperCase(name));
    if (it == byName_.end()) return nullptr;
    std::shared_ptr<ReadHandle> handle = std::move(it->second);
    byName_.erase(it);
    return handle;
  }
  // How many files are held, all told.
  std::size_t Count() const { return byName_.size() + others_.size(); }
  // The handles taken from elsewhere (true) or those of names no longer
  // there (false).
  std::vector<std::shared_ptr<ReadHandle>> Rest(bool taken) {
    std::vector<std::shared_ptr<ReadHandle>> rest;
    if (taken)
      for (std::unique_ptr<ReadHandle>& handle : others_) rest.push_back(std::move(handle));
    else
      for (auto& [name, handle] : byName_) rest.push_back(std::move(handle));
    if (taken) others_.clear();
    else byName_.clear();
    return rest;
  }

 private:
  static std::size_t MostHeld() {
    struct rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 256;
    return std::min<std::size_t>(256, limit.rlim_cur / 4);
  }
  void Hold(Disk& disk, const std::string& dir, const std::string& name) {
    if (byName_.size() >= most_) return;
    try {
      byName_[UpperCase(name)] = disk.OpenRead(JoinPath(dir, name));
    } catch (const DosError&) {
    }
  }
  std::size_t most_ = 0;
  std::map<std::string, std::unique_ptr<ReadHandle>> byName_;
  std::vector<std::unique_ptr<ReadHandle>> others_;
};

// Threads for giving the old site back: each waits on the disk for most of
// its time (a removed file's blocks are freed, and on a disk mounted to
// discard, discarded, before its last handle closes), and files given back
// side by side share the waits. So more of them than processors, though
// not without bound; and no more than there are files held to give back
// (the rest of the names only go: that is quick).
unsigned GivingBackThreads(unsigned processors, std::size_t held) {
  const unsigned most = std::clamp(4 * processors, 8u, 32u);
  return static_cast<unsigned>(std::clamp<std::size_t>(held, 2, most));
}

// Removes a site directory this program wrote, as RemoveSite does, but the
// files side by side on threads: each file's name goes and then the handle
// held of it, which gives its pages and blocks back; the largest first.
// False when the directory holds files not written here (they stay, with
// the directory). The first failure is passed on once every task is done.
bool RemoveSiteAside(Disk& disk, const std::string& dir, HeldSite& held, unsigned threads) {
  struct GivenBack {
    std::string Path;  // the name to go first, if any
    std::shared_ptr<ReadHandle> Handle;
  };
  Workers<GivenBack, Done> giving(threads, {.Items = SIZE_MAX}, [&disk] {
    return [&disk](GivenBack& file, Workers<GivenBack, Done>::Handing&) {
      if (!file.Path.empty()) disk.Remove(file.Path);
      file.Handle.reset();
    };
  });
  auto letGo = [&](std::vector<std::shared_ptr<ReadHandle>> handles) {
    for (std::shared_ptr<ReadHandle>& handle : handles) giving.Hand(GivenBack{std::string(), std::move(handle)});
  };
  // The old files opened for the copies of kept pieces go first: their names
  // and pages are held, and go with the others.
  letGo(held.Rest(true));
  // A name with no handle held only goes, here: handing it to a thread
  // would cost more than the call.
  std::exception_ptr failed;
  for (auto ext = std::rbegin(kSiteExtensions); ext != std::rend(kSiteExtensions); ++ext)
    for (const std::string& name : disk.ListFiles(dir, *ext)) {
      std::shared_ptr<ReadHandle> handle = held.Of(name);
      if (handle) {
        giving.Hand(GivenBack{JoinPath(dir, name), std::move(handle)});
        continue;
      }
      try {
        disk.Remove(JoinPath(dir, name));
      } catch (...) {
        if (!failed) failed = std::current_exception();
      }
    }
  letGo(held.Rest(false));
  while (!giving.Empty()) {
    try {
      Await(giving);
    } catch (...) {
      if (!failed) failed = std::current_exception();
    }
  }
  if (failed) std::rethrow_exception(failed);
  return RemoveEmptiedSite(disk, dir);
}

// The lists to be made anew that are at least twice the mean of them all,
// the largest first, `most` of them at most.
std::vector<std::pair<const std::string*, std::size_t>> LargestLists(const FileListCatalogue& catalogue,
                                                                     const ListFacts& facts,
                                                                     const PreviousSite& previous, std::size_t most) {
  std::vector<std::pair<const std::string*, std::size_t>> lists;
  std::uint64_t total = 0;
  for (const std::string& listName : catalogue) {
    const DirectoryEntry* list = FactsOf(facts, listName);
    if (!list || previous.Kept(listName)) continue;
    lists.emplace_back(&listName, static_cast<std::size_t>(list->Size));
    total += list->Size;
  }
  if (lists.empty()) return lists;
  const std::uint64_t large = 2 * total / lists.size();
  std::stable_sort(lists.begin(), lists.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  std::size_t keep = 0;
  while (keep < lists.size() && keep < most && lists[keep].second >= large) ++keep;
  lists.resize(keep);
  return lists;
}

// Removes from a site rewritten in place the files no shared file names any
// more: the old pieces and groups, the pages of lists gone, and what a
// rewrite cut short left. named holds the upper-case names of the site's
// files. The first failure is passed on once the rest are gone.
void RemoveUnnamed(Disk& disk, const std::string& dir, const std::set<std::string>& named) {
  std::exception_ptr failed;
  auto remove = [&](const std::string& path) {
    try {
      disk.Remove(path);
    } catch (...) {
      if (!failed) failed = std::current_exception();
    }
  };
  for (const char* ext : kSiteExtensions)
    for (const std::string& name : disk.ListFiles(dir, ext))
      if (!named.count(UpperCase(name))) remove(JoinPath(dir, name));
  const std::string mark = JoinPath(dir, kAside + std::string(kSiteMark));
  if (!FileMissing(disk, mark)) remove(mark);
  if (failed) std::rethrow_exception(failed);
}

// The files every writing writes under fixed names besides the pages, in
// the order a rewrite puts them in place: the search index once the pieces
// it names are there, the pages that name the others after them, the mark
// last (a rewrite cut short before it keeps only what the mark before holds).
const char* const kSharedFiles[] = {"search-index.js", kCatalogueFile, "search.js",  "style.css",
                                    "search.html",     "index.html",   kSiteMark};

}  // namespace

SiteReport WriteSite(Run& run, const SiteOptions& options) {
  // Every file operation of the writing goes through one lock: the workers
  // read the lists and write the node pages while this thread writes
  // catalogue.json.gz and the index.
  LockedDisk disk(run.disk);
  const std::string target = Trimmed(options.OutputDir);
  const std::string staging = target + ".new", old = target + ".old";
  CheckTarget(disk, target, staging);
  ClearLeftover(disk, staging);
  ClearLeftover(disk, old);
  SiteState state;

  const DosDateTime now = run.Now();
  const SiteFacts site = StationFacts(run.config, options.Page, now);
  state.Settings = SettingsKey(site);
  state.WrittenAt = SecondsOf(now);

  const FileListCatalogue catalogue = BuildFileListCatalogue(disk, run.config.FileListPath);
  // The zones are counted on a thread of their own while the nodes are
  // handed out: they are wanted first at the head of catalogue.json.gz.
  ZoneList counted = run.zones;
  Aside zonesCounted(1, {}, RunningTasks());
  zonesCounted.Hand(
      [&disk, &counted, &catalogue, dir = run.config.FileListPath] { CountZones(disk, dir, catalogue, counted); });
  PreviousSite previous(disk, target, state.Settings, options.KeepNothing);
  const ListFacts facts = ScanLists(disk, run.config.FileListPath);
  previous.Choose(catalogue, facts);
  // A site whose nodes may be kept is rewritten where it lies, its kept
  // nodes' files untouched; any other is written whole beside it and takes
  // its place in one swap.
  Placement placement(previous.Usable() ? target : staging, previous.Usable(), previous.Present(), previous.Named());
  if (!placement.InPlace()) {
    disk.MakeDirectory(staging);
    WriteFile(disk, JoinPath(staging, kSiteMark), SiteStateText(state));
  }
  // A rewrite that fails takes back what it wrote, once everything that
  // writes (declared after this) has stopped.
  struct TakingBack {
    Placement& Of;
    Disk& On;
    bool Done = false;
    ~TakingBack() {
      if (!Done) Of.TakeBack(On);
    }
  } takingBack{placement, disk};
  CatalogueFile json(disk, placement.Aside(kCatalogueFile), previous.Json());
  IndexFile index(disk, placement, site);
  std::vector<NodeSummary> summaries;
  std::set<std::string> named;  // the upper-case names of the new site's files
  SiteReport report;
  // Each node is read, made and its page written on one of the workers;
  // catalogue.json.gz and the index are written here, in catalogue order,
  // as the nodes come.
  // Several nodes per processor are kept going (eight: on a busy machine
  // fewer left the writing waiting for the node in front), up to a bound
  // on the bytes of the lists held, by their sizes in the directory. A node
  // kept from the site before is taken in turn from the old files.
  struct Pending {
    const NodeRecord* Kept;  // a node kept, or one made anew
    bool Early;              // made before the others, see below
    std::size_t Bytes;
    const std::string* ListName;
  };
  std::deque<Pending> inFlight;
  std::vector<NodeBuffers> spare;
  const std::size_t window = 8 * std::max(2u, Processors());
  constexpr std::size_t kHeldBytesLimit = std::size_t{128} << 20;
  std::size_t heldBytes = 0;
  // One worker fewer than processors, from three up: this thread writing
  // catalogue.json.gz and the index's writing beside it take about one
  // processor between them, and a worker more only takes turns with them.
  const unsigned processors = Processors();
  // Each worker's own buffers go back to the system as the worker ends.
  struct OwnBuffers {
    ~OwnBuffers() { GiveBack(t_workerBuffers); }
  };
  auto makeNodes = [&] {
    return [&, own = std::make_shared<OwnBuffers>(), nodes = std::vector<RenderedNode>()](
               NodeWork& work, NodeWorkers::Handing& out) mutable {
      nodes.clear();
      nodes.push_back(RenderOnWorker(*work.ListName, work.Bytes, std::move(work.Json), run, disk, placement, site));
      out.GiveLast(nodes);
    };
  };
  // Last but the work aside below, so that they are gone before what their
  // work uses: the workers that make nodes.
  const unsigned makers = processors > 2 ? processors - 1 : std::max(1u, processors);
  NodeWorkers workers(makers, {.Items = SIZE_MAX}, makeNodes);
  // The largest lists to be made anew, when well above the usual size, are
  // handed out before all others, as many as there are workers: one reached
  // late in the catalogue would be made alone at the end while the other
  // workers wait. They come first from the workers, and their nodes wait
  // here for their turn in catalogue.json.gz.
  const auto largest = LargestLists(catalogue, facts, previous, workers.Threads());
  std::vector<const std::string*> earlyNames;  // in the order handed out
  std::size_t earlyTaken = 0;
  std::map<const std::string*, RenderedNode> early;
  std::vector<RenderedNode> made;  // what the workers made for the front node
  auto takeEarly = [&] {
    workers.TakeItem(made, [](std::vector<RenderedNode>&) {});
    early.emplace(earlyNames[earlyTaken++], std::move(made.front()));
  };
  // A kept node is ready at once: it goes in from its record.
  auto frontReady = [&] {
    while (earlyTaken < earlyNames.size() && workers.Ready()) takeEarly();
    const Pending& front = inFlight.front();
    if (front.Kept) return true;
    if (front.Early) return early.count(front.ListName) > 0;
    return earlyTaken == earlyNames.size() && workers.Ready();
  };
  auto takeFront = [&] {
    if (report.Nodes == 0) {
      Await(zonesCounted);
      run.zones = counted;
      json.Write(GzipMember(CatalogueJsonHead(site, run.zones)));
    }
    Pending& front = inFlight.front();
    const std::string path = JoinPath(run.config.FileListPath, *front.ListName + ".asf");
    run.Say((front.Kept ? "Unchanged " : "Reading ") + path);
    // A kept node goes into the new files from its record.
    RenderedNode r;
    if (front.Kept) {
      r = KeptNode(*front.ListName, *front.Kept);
    } else if (front.Early) {
      while (!early.count(front.ListName)) takeEarly();
      r = std::move(early.at(front.ListName));
      early.erase(front.ListName);
    } else {
      while (earlyTaken < earlyNames.size()) takeEarly();
      workers.TakeItem(made, [](std::vector<RenderedNode>&) {});
      r = std::move(made.front());
    }
    if (r.Kept) ++report.KeptNodes;
    heldBytes -= inFlight.front().Bytes;
    inFlight.pop_front();
    const std::string_view between = report.Nodes > 0 ? std::string_view(CatalogueBetween()) : "";
    NodeRecord record;
    if (r.Kept) {
      record.JsonAt = json.Keep(between, r.Kept->JsonAt, r.Kept->JsonBytes);
      record.JsonBytes = r.Kept->JsonBytes;
    } else {
      record.JsonBytes = r.Made.Json.size();
      record.JsonAt = json.Add(between, std::move(r.Made.Json));
    }
    record.Files = r.Summary.Files;
    record.Listing = r.Summary.Listing;
    index.Add(r);
    record.IndexBytes = r.PieceBytes;
    record.PieceTag = r.PieceTag;
    record.GramsAt = static_cast<std::size_t>(report.Nodes);
    if (const DirectoryEntry* list = FactsOf(facts, r.Summary.ListName)) {
      record.ListBytes = list->Size;
      record.ListStamp = list->Stamp;
      state.Nodes[r.Summary.ListName] = record;
    }
    named.insert(UpperCase(r.Summary.PageName));
    named.insert(UpperCase(PieceFileName(r.Summary.PageName, r.PieceTag)));
    if (!r.Kept) Keep(spare, std::move(r.Made));
    report.Files += r.Summary.Files;
    ++report.Nodes;
    summaries.push_back(std::move(r.Summary));
  };
  auto handMake = [&](const std::string& listName, std::size_t bytes) {
    NodeWork work;
    if (!spare.empty()) {
      work.Json = std::move(spare.back().Json);
      spare.pop_back();
    }
    heldBytes += bytes;
    work.ListName = &listName;
    work.Bytes = bytes;
    workers.Hand(std::move(work));
  };
  for (const auto& [listName, bytes] : largest) {
    handMake(*listName, bytes);
    earlyNames.push_back(listName);
  }
  const std::set<const std::string*> handedEarly(earlyNames.begin(), earlyNames.end());
  for (const std::string& listName : catalogue) {
    if (const NodeRecord* kept = previous.Kept(listName)) {
      inFlight.push_back({kept, false, 0, &listName});
    } else {
      const DirectoryEntry* list = FactsOf(facts, listName);
      const std::size_t bytes = list ? list->Size : 0;
      if (!handedEarly.count(&listName)) handMake(listName, bytes);
      inFlight.push_back({nullptr, handedEarly.count(&listName) > 0, bytes, &listName});
    }
    while (inFlight.size() >= window || (heldBytes > kHeldBytesLimit && inFlight.size() > 1)) takeFront();
    // What is done already is taken at once: the copying begins as soon as
    // the first nodes are there.
    while (!inFlight.empty() && frontReady()) takeFront();
  }
  // Every node is handed out: a site to be replaced whole is held, aside,
  // while the last are made.
  std::optional<HeldSite> holding;
  Aside aside(1, {.Items = SIZE_MAX}, RunningTasks());
  if (!placement.InPlace()) aside.Hand([&disk, &target, &holding] { holding.emplace(disk, target); });
  while (!inFlight.empty()) takeFront();
  // Every node is made: the workers give their buffers back side by side as
  // they end, while the last files are written here and the old site goes;
  // and then what lies free in the memory the nodes were made in (their
  // JSON and index pieces, once written).
  aside.Hand([spare = std::move(spare), &workers]() mutable {
    for (NodeBuffers& buffers : spare) GiveBack(buffers);
    workers.Stop();
    malloc_trim(0);
  });
  if (report.Nodes == 0) {
    Await(zonesCounted);
    run.zones = counted;
    json.Write(GzipMember(CatalogueJsonHead(site, run.zones)));
  }
  json.Write(GzipMember(CatalogueJsonTail()));
  // The index and the pages are written while catalogue.json.gz is still
  // being copied forward on its own thread: after one list changed that
  // copy is most of the file, and the longest part of the rewrite.
  report.IndexBytes = state.IndexFileBytes = index.Close(state.GramTags);
  state.GramNodes = static_cast<std::size_t>(report.Nodes);
  WriteFile(disk, placement.Aside("search.js"), kSearchScript);
  WriteFile(disk, placement.Aside("style.css"), kStyleSheet);
  WriteFile(disk, placement.Aside("search.html"), SearchPage(site, run.zones));
  WriteFile(disk, placement.Aside("index.html"), IndexPage(site, summaries, run.zones));
  state.JsonFileBytes = json.Close();
  WriteFile(disk, placement.Aside(kSiteMark), SiteStateText(state));

  if (placement.InPlace()) {
    placement.Commit(disk, kSharedFiles);
    for (const char* name : kSharedFiles) named.insert(UpperCase(name));
    for (std::size_t g = 0; g < kGramGroups; ++g) named.insert(UpperCase(GramGroupName(g, state.GramTags[g])));
    RemoveUnnamed(disk, target, named);
    // The old catalogue.json.gz, replaced and removed, gives its pages and
    // blocks back as its last handle goes: aside, beside the rest.
    std::shared_ptr<ReadHandle> oldJson;
    for (std::unique_ptr<ReadHandle>& handle : previous.Handles()) oldJson = std::move(handle);
    aside.Hand([oldJson]() mutable { oldJson.reset(); });
    oldJson.reset();
    Await(aside);
    Await(aside);
    takingBack.Done = true;
    return report;
  }
  // The new site takes the old one's place in one swap of the two names, so
  // that a web server always finds a whole site there; where the file system
  // cannot swap, in two renames.
  const bool replacing = !FileMissing(disk, target);
  FastDisk* fast = disk.Fast();
  const bool swapped = replacing && fast && fast->Exchange(staging, target);
  if (!swapped) {
    if (replacing) disk.Rename(target, old);
    disk.Rename(staging, target);
  }
  // The old site goes last, each file's name and then its pages, side by side.
  Await(aside);
  HeldSite& held = *holding;
  for (std::unique_ptr<ReadHandle>& handle : previous.Handles()) held.Take(std::move(handle));
  const std::string& gone = swapped ? staging : old;
  if (replacing && !RemoveSiteAside(disk, gone, held, GivingBackThreads(processors, held.Count()))) {
    if (swapped) disk.Rename(staging, old);
    run.Say("Kept " + old + ": it holds files not written by zanderlox-web.");
  }
  Await(aside);
  takingBack.Done = true;
  return report;
}

}  // namespace zlx::web
