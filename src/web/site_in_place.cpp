// Where a writing puts its files in the site in place, and the reading of
// the site before that decides which of its nodes a rewrite keeps.
#include "web/site_in_place.h"

#include <algorithm>
#include <iterator>

#include "core/text.h"
#include "web/node.h"
#include "web/search_index.h"
#include "web/site.h"

namespace zlx::web {

void WriteFile(Disk& disk, const std::string& path, std::string_view bytes) {
  SiteFile out(disk, path);
  out.Write(bytes);
  out.Close();
}

// The buffer starts at 64 KiB and doubles whenever it is full, then is cut to the bytes read. A
// file of exactly 65536 bytes fills it, so it grows to 131072 before the read that returns 0 and
// ends the loop.
std::string ReadWhole(Disk& disk, const std::string& path) {
  std::unique_ptr<ReadHandle> in = disk.OpenRead(path);
  std::string bytes(1 << 16, '\0');
  std::size_t have = 0;
  for (;;) {
    // Growing has to come before the read: with no room left a read would return 0 and pass for
    // the end of the file.
    if (have == bytes.size()) bytes.resize(bytes.size() * 2);
    const std::size_t got = in->Read(bytes.data() + have, bytes.size() - have);
    if (got == 0) break;
    have += got;
  }
  bytes.resize(have);
  return bytes;
}

ListFacts ScanLists(Disk& disk, const std::string& dir) {
  ListFacts facts;
  try {
    for (DirectoryEntry& e : disk.ScanDirectory(dir))
      if (e.Kind == EntryKind::File) facts[UpperCase(e.Name)] = std::move(e);
  } catch (const DosError&) {
    facts.clear();  // nothing is known, so nothing is kept
  }
  return facts;
}

// The pointer leads into the map, so it holds only while that entry stays there; null means the
// list was not seen.
const DirectoryEntry* FactsOf(const ListFacts& facts, const std::string& listName) {
  auto it = facts.find(UpperCase(listName + ".asf"));
  return it == facts.end() ? nullptr : &it->second;
}

std::string PageNameOf(const std::string& listName) {
  WebNode node;
  node.ListName = listName;
  return node.PageName();
}

// May be called from several threads: the lock covers only the list of names, so the file writes
// themselves can overlap. A name is listed before its file is written, and stays listed if the
// write throws.
void Placement::WriteNamed(Disk& disk, const std::string& name, std::string_view bytes) {
  if (inPlace_ && whole_.count(name) && present_.count(name)) return;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    written_.push_back(name);
  }
  WriteFile(disk, JoinPath(dir_, name), bytes);
}

// The state is taken over only when every check passes; any early return or DosError leaves it
// empty, and then no node is kept.
PreviousSite::PreviousSite(Disk& disk, const std::string& dir, const std::string& settings, bool keepNothing)
    : json_(disk, JoinPath(dir, kCatalogueFile)) {
  if (keepNothing || FileMissing(disk, JoinPath(dir, kSiteMark))) return;
  try {
    std::optional<SiteState> state = ReadSiteState(ReadWhole(disk, JoinPath(dir, kSiteMark)));
    if (!state || state->Settings != settings) return;
    // The trigram groups are read on threads while the directory is
    // looked at here and the caller scans the lists: a rewrite after one
    // list changed waits for all three before anything else.
    if (state->GramTags.size() != kGramGroups) return;
    StartGroups(disk, dir, *state);
    if (FilesAsWritten(disk, dir, *state)) state_ = std::move(*state);
  } catch (const DosError&) {
  }
}

// The groups are taken first even when there is no state, so the reading started by the
// constructor is always finished here.
void PreviousSite::Choose(const FileListCatalogue& catalogue, const ListFacts& facts) {
  if (!TakeGroups()) state_.reset();
  if (!state_) return;
  std::size_t jsonEnd = 0;
  for (const std::string& listName : catalogue) {
    auto it = state_->Nodes.find(listName);
    const DirectoryEntry* list = FactsOf(facts, listName);
    if (it == state_->Nodes.end() || !list) continue;
    const NodeRecord& r = it->second;
    const std::string page = PageNameOf(listName);
    // Equal size and stamp are not enough: a list stamped at second 100 is kept if the site was
    // written at 103, not at 102, since a later change could carry the same stamp. Kept JSON
    // ranges must also rise in catalogue order without overlapping: after one at 0 with 500 bytes,
    // the next must start at 500 or beyond.
    if (r.ListBytes == list->Size && r.ListStamp == list->Stamp && SecondsOf(list->Stamp) + 2 < state_->WrittenAt &&
        present_.count(page) && present_.count(PieceFileName(page, r.PieceTag)) &&
        Within(r.JsonAt, r.JsonBytes, state_->JsonFileBytes) &&
        r.IndexBytes > 0 && r.GramsAt < state_->GramNodes && r.JsonAt >= jsonEnd) {
      NodeRecord& kept = kept_[listName] = r;
      kept.Grams.reserve(kGramBytes);
      // Each group holds one slice per node, so a node with GramsAt 3 takes the fourth slice of
      // every group, joined in the order of groups_.
      for (const std::string& group : groups_) kept.Grams.append(group, r.GramsAt * kGramGroupBytes, kGramGroupBytes);
      jsonEnd = r.JsonAt + r.JsonBytes;
    }
  }
}

std::set<std::string> PreviousSite::Named() const {
  std::set<std::string> named;
  if (!state_) return named;
  for (const auto& [listName, record] : state_->Nodes)
    named.insert(PieceFileName(PageNameOf(listName), record.PieceTag));
  for (std::size_t g = 0; g < kGramGroups; ++g) named.insert(GramGroupName(g, state_->GramTags[g]));
  return named;
}

std::vector<std::unique_ptr<ReadHandle>> PreviousSite::Handles() {
  std::vector<std::unique_ptr<ReadHandle>> open;
  if (std::unique_ptr<ReadHandle> handle = json_.Handle()) open.push_back(std::move(handle));
  return open;
}

// Also fills present_, which Choose relies on. Only sizes are compared, and a missing file counts
// as 0 and fails.
bool PreviousSite::FilesAsWritten(Disk& disk, const std::string& dir, const SiteState& state) {
  std::uint64_t json = 0, index = 0;
  for (const DirectoryEntry& e : disk.ScanDirectory(dir)) {
    if (e.Kind != EntryKind::File) continue;
    present_.insert(e.Name);
    if (e.Name == kCatalogueFile) json = e.Size;
    if (e.Name == "search-index.js") index = e.Size;
  }
  return json == state.JsonFileBytes && index == state.IndexFileBytes && json > 0 && index > 0;
}

void PreviousSite::StartGroups(Disk& disk, const std::string& dir, const SiteState& state) {
  const std::size_t nodes = state.GramNodes;
  // The tags, node count and directory are copied because the constructor's state may be moved or
  // gone while the threads still read; the disk is held by reference and must outlive them.
  reading_ = std::make_unique<Groups>(kGramGroups, Groups::Bounds{.Items = kGramGroups},
                                      [&disk, dir, nodes, tags = state.GramTags] {
    return [&disk, dir, nodes, tags](std::size_t& g, Groups::Handing& out) {
      std::optional<std::string> bytes =
          GroupBytes(ReadWhole(disk, JoinPath(dir, GramGroupName(g, tags[g]))), g, nodes);
      out.GiveLast(bytes);
    };
  });
  for (std::size_t g = 0; g < kGramGroups; ++g) reading_->Hand(g);
}

// One bad group spoils the whole set, as later groups would then sit at the wrong position in
// groups_, but the loop still goes on to the rest.
bool PreviousSite::TakeGroups() {
  bool whole = true;
  std::optional<std::string> bytes;
  for (std::size_t g = 0; reading_ && g < kGramGroups; ++g) {
    try {
      reading_->TakeItem(bytes, [&](std::optional<std::string>& group) {
        whole = whole && group;
        if (group) groups_.push_back(std::move(*group));
      });
    } catch (const DosError&) {
      whole = false;
    }
  }
  reading_.reset();
  return whole;
}

std::optional<std::string> PreviousSite::GroupBytes(const std::string& script, std::size_t g, std::size_t nodes) {
  const std::string head = "ZLX_GRAMS(" + IntText(static_cast<long>(g)) + ",\"", tail = "\");\n";
  // The length test comes first so the subtractions cannot wrap below zero. For group 3 the head
  // has 13 characters and the tail 4, so a script of 100 leaves 83 of base64.
  if (script.size() < head.size() + tail.size() || script.compare(0, head.size(), head) != 0 ||
      script.compare(script.size() - tail.size(), tail.size(), tail) != 0)
    return std::nullopt;
  std::optional<std::string> deflated =
      FromBase64(std::string_view(script).substr(head.size(), script.size() - head.size() - tail.size()));
  return deflated ? Inflated(*deflated, nodes * kGramGroupBytes) : std::nullopt;
}

}  // namespace zlx::web
