// The site in place and what a writing does to it: where a writing puts its
// files, and what a rewrite may keep of the site before (its mark, pieces, groups).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/disk.h"
#include "core/fast_disk.h"
#include "core/workers.h"
#include "filelists/catalogue.h"
#include "web/site_state.h"

namespace zlx::web {

// The catalogue for other programs: its JSON in gzip members, the head, one
// member per node (and one for the comma between two nodes), the tail.
constexpr const char* kCatalogueFile = "catalogue.json.gz";

// A file with a fixed name is written under this prefix and its name, and
// renamed over the file in place once the whole rewrite is written.
constexpr const char* kAside = "new-";

// Writes the pieces of a file as they are, without a copy through a buffer:
// the pages are large and already whole.
class SiteFile {
 public:
  SiteFile(Disk& disk, const std::string& path) : handle_(disk.OpenWrite(path, false)) {}
  void Write(std::string_view bytes) {
    handle_->Write(bytes.data(), bytes.size());
    written_ += bytes.size();
  }
  // The next `bytes` of in, copied by the disk (inside the system where it
  // can); a file that ends first is a read fault.
  void Append(Disk& disk, ReadHandle& in, std::size_t bytes, const std::string& inPath) {
    const std::uint64_t copied = AppendFrom(disk, in, bytes, *handle_);
    written_ += copied;
    if (copied != bytes) throw DosError(Code(DosCode::ReadFault), inPath);
  }
  void Close() { handle_->Close(); }
  std::size_t Written() const { return written_; }

 private:
  std::unique_ptr<WriteHandle> handle_;
  std::size_t written_ = 0;
};

void WriteFile(Disk& disk, const std::string& path, std::string_view bytes);

std::string ReadWhole(Disk& disk, const std::string& path);

// The lists of the file-list directory by their upper-case file names.
using ListFacts = std::map<std::string, DirectoryEntry>;

ListFacts ScanLists(Disk& disk, const std::string& dir);

const DirectoryEntry* FactsOf(const ListFacts& facts, const std::string& listName);

std::string PageNameOf(const std::string& listName);

// Where a writing puts its files. A site written whole goes into the
// staging directory under its own names. A rewrite goes into the site in
// place: a file named by its content (a node's piece, a trigram group) is
// written under its name unless the site in place names it already (and so
// holds it whole), beside the old ones that the search index in place names; a file with a fixed name (a page,
// index.html, the search page and index, the catalogue, the mark) is written
// aside and renamed over the old one once everything is written, the pages
// first and the mark last. A reader meanwhile finds the site before whole,
// and afterwards every page and piece a shared file names is there. What a
// failed rewrite made is taken back, so the site before is as it was.
class Placement {
 public:
  Placement(std::string dir, bool inPlace, std::set<std::string> present, std::set<std::string> named)
      : dir_(std::move(dir)), inPlace_(inPlace), present_(std::move(present)), whole_(std::move(named)) {}
  const std::string& Dir() const { return dir_; }
  bool InPlace() const { return inPlace_; }
  // The path to write a file of a fixed name to.
  std::string Aside(const std::string& name) {
    if (!inPlace_) return JoinPath(dir_, name);
    std::lock_guard<std::mutex> hold(mutex_);
    aside_.push_back(name);
    return JoinPath(dir_, kAside + name);
  }
  // Writes a file named by its content, unless it lies there already (a node
  // made anew from a list only touched, or a group no node changed).
  void WriteNamed(Disk& disk, const std::string& name, std::string_view bytes);
  // The fixed-name files written aside take the old ones' places: the
  // pages first, then the shared files in the order given. An old file is
  // swapped with its new one where the disk can, and goes with the files no
  // longer named: ext4 writes a file renamed over another out at once (its
  // guard for programs that replace a file so without a flush), and the
  // 25 MB catalogue's rename then held up the renames after it by 5 ms.
  template <std::size_t N>
  void Commit(Disk& disk, const char* const (&shared)[N]) {
    if (!inPlace_) return;
    committed_ = true;
    std::vector<std::string> order;
    for (const std::string& name : aside_)
      if (std::find(std::begin(shared), std::end(shared), name) == std::end(shared)) order.push_back(name);
    for (const char* name : shared)
      if (std::find(aside_.begin(), aside_.end(), name) != aside_.end()) order.push_back(name);
    FastDisk* fast = disk.Fast();
    for (const std::string& name : order) {
      const std::string from = JoinPath(dir_, kAside + name), to = JoinPath(dir_, name);
      if (!(fast && present_.count(name) && fast->Exchange(from, to))) disk.Rename(from, to);
    }
    aside_.clear();
  }
  // After a failure: what this rewrite wrote goes, as far as it can, and the
  // files named by content only while no shared file in place names them.
  void TakeBack(Disk& disk) noexcept {
    if (!inPlace_) return;
    auto remove = [&](const std::string& path) {
      try {
        if (!FileMissing(disk, path)) disk.Remove(path);
      } catch (const DosError&) {
      }
    };
    for (const std::string& name : aside_) remove(JoinPath(dir_, kAside + name));
    if (!committed_)
      for (const std::string& name : written_) remove(JoinPath(dir_, name));
  }

 private:
  std::string dir_;
  bool inPlace_;
  std::set<std::string> present_;  // the names in the site in place as the rewrite began
  // The files named by content that the site in place names: whole, unlike
  // one of the same name that a run cut short may have left half written.
  std::set<std::string> whole_;
  std::mutex mutex_;
  std::vector<std::string> aside_, written_;
  bool committed_ = false;
};

// A file of the site before, read forward only: the kept pieces lie in it in
// catalogue order, and go to the new file by the disk's own copy (inside the
// kernel on a real disk); what lies between them is read past.
class OldFile {
 public:
  OldFile(Disk& disk, const std::string& path) : disk_(disk), path_(path) {}
  void CopyTo(std::size_t from, std::size_t bytes, SiteFile& out) {
    if (!in_) in_ = disk_.OpenRead(path_);
    if (from < at_) throw DosError(Code(DosCode::ReadFault), path_);  // never so: the pieces are chosen in order
    while (at_ < from) Skip(from - at_);
    out.Append(disk_, *in_, bytes, path_);  // the bytes never pass through here
    at_ += bytes;
  }
  // The open file, when one was opened, for the caller to let go.
  std::unique_ptr<ReadHandle> Handle() { return std::move(in_); }

 private:
  // Reads past a piece not kept (a node made anew): one node's worth at most.
  void Skip(std::size_t most) {
    const std::size_t got = in_->Read(buffer_.data(), std::min(most, buffer_.size()));
    if (got == 0) throw DosError(Code(DosCode::ReadFault), path_);  // shorter than its record
    at_ += got;
  }
  Disk& disk_;
  std::string path_;
  std::unique_ptr<ReadHandle> in_;
  std::size_t at_ = 0;
  std::vector<char> buffer_ = std::vector<char>(std::size_t{64} << 10);
};

// The site in place, as far as the new one may keep its nodes: a node is
// kept when its list has the size and date it had then and was older by
// more than a DOS stamp's two seconds than that writing (a list replaced
// within the same two seconds could otherwise pass for the old one), and
// the old catalogue.json.gz and index are the size they were written with
// and its trigram groups hold as many nodes as the mark says.
class PreviousSite {
 public:
  PreviousSite(Disk& disk, const std::string& dir, const std::string& settings, bool keepNothing);

  // Settles which nodes are kept. Their pieces are read in catalogue order,
  // forward only: a record that would go back (a mark file damaged) is not
  // kept, so that a bad record costs a page made anew, never a failed run.
  void Choose(const FileListCatalogue& catalogue, const ListFacts& facts);

  const NodeRecord* Kept(const std::string& listName) const {
    auto it = kept_.find(listName);
    return it == kept_.end() ? nullptr : &it->second;
  }
  OldFile& Json() { return json_; }
  // Whether the site in place may be rewritten where it lies: its mark and
  // files are as written, so that its nodes may be kept.
  bool Usable() const { return state_.has_value(); }
  // The names in the site in place (none when it is not usable).
  std::set<std::string> Present() const { return state_ ? present_ : std::set<std::string>(); }
  // The files named by content that the site in place names (none when it
  // is not usable): its nodes' pieces and its trigram groups.
  std::set<std::string> Named() const;
  // The old catalogue.json.gz as opened for the copies: the last handle of a
  // removed file gives its pages back, which takes a while for a file this
  // large, and is better done off this thread.
  std::vector<std::unique_ptr<ReadHandle>> Handles();

 private:
  static bool Within(std::size_t at, std::size_t bytes, std::uint64_t size) {
    return bytes > 0 && at <= size && bytes <= size - at;
  }
  bool FilesAsWritten(Disk& disk, const std::string& dir, const SiteState& state);
  // The buckets of the nodes as the old trigram groups hold them (they are
  // not kept twice, in the mark too): each group's bytes, kGramGroupBytes
  // a node, read side by side.
  void StartGroups(Disk& disk, const std::string& dir, const SiteState& state);
  // False when a group is missing, cannot be read or is not of its size.
  bool TakeGroups();
  static std::optional<std::string> GroupBytes(const std::string& script, std::size_t g, std::size_t nodes);
  std::optional<SiteState> state_;
  using Groups = Workers<std::size_t, std::optional<std::string>>;
  std::unique_ptr<Groups> reading_;
  std::vector<std::string> groups_;
  std::map<std::string, NodeRecord> kept_;
  std::set<std::string> present_;
  OldFile json_;
};

}  // namespace zlx::web
