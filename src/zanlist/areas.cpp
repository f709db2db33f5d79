// The area scanner: one directory scan per area, names matched without
// regard to case as on DOS, and every file of the directory listed once.
#include "zanlist/areas.h"

#include <algorithm>
#include <unordered_map>

#include "core/config.h"
#include "core/text.h"
#include "zanlist/filesbbs.h"
#include "zanlist/paths.h"

namespace zlx {

namespace {

// Makes a CataloguedArea from one area's directory and its description file. CatalogueArea scans
// the directory into an AreaDirectory that two passes share. AddDescribedFiles goes first, lists
// files in the order of their descriptions and marks the entries it has dealt with;
// AddUndescribedFiles then adds the unmarked ones, sorted and with an empty description. Swapping
// the passes would list described files without their texts. Lookups go by upper-case name, while
// the listing keeps the spelling found on disk.
bool HasDirectoryPart(const std::string& path) { return path.find_first_of("/\\") != std::string::npos; }

std::string BaseName(const std::string& path) {
  auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Stops at one character, so "/" stays "/" while "games//" becomes "games".
std::string WithoutTrailingSeparators(std::string path) {
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  return path;
}

// The name of the description file when it lies in the area directory itself.
std::string DescriptionNameInArea(const AreaSpec& area) {
  // Upper case, because CatalogueArea puts the result into the skip set, which is searched by
  // upper-case names.
  if (area.DescriptionFile.empty()) return "FILES.BBS";
  if (!HasDirectoryPart(area.DescriptionFile)) return UpperCase(area.DescriptionFile);
  std::string path = area.DescriptionFile;
  std::string dir = WithoutTrailingSeparators(path.substr(0, path.find_last_of("/\\")));
  // An empty result means the description file lies elsewhere, and then no name of this area is
  // skipped on its account.
  return dir == WithoutTrailingSeparators(area.Directory) ? UpperCase(BaseName(path)) : std::string();
}

ListedFile Listed(const DirectoryEntry& entry, std::string description) {
  return {entry.Name, entry.Size, FileDateText(entry.Stamp), std::move(description)};
}

// The scan of an area directory by upper-case name.
struct AreaDirectory {
  // ByUpperName holds positions in Entries and Handled runs parallel to it, so Entries must not be
  // reordered or resized after the scan.
  std::vector<DirectoryEntry> Entries;
  std::unordered_map<std::string, std::size_t> ByUpperName;
  std::vector<bool> Handled;  // listed, or already reported
};

AreaDirectory ScanArea(Disk& disk, const AreaSpec& area) {
  AreaDirectory dir;
  dir.Entries = disk.ScanDirectory(area.Directory);
  dir.Handled.assign(dir.Entries.size(), false);
  // emplace keeps the first entry when names differ only in case: with "Readme.txt" before
  // "README.TXT", a description goes to "Readme.txt" and the other stays for the undescribed pass.
  for (std::size_t i = 0; i < dir.Entries.size(); ++i) dir.ByUpperName.emplace(UpperCase(dir.Entries[i].Name), i);
  return dir;
}

// Why a described name cannot be listed from this directory; empty when it can.
std::string EntryProblem(const AreaDirectory& dir, const std::string& name, const std::string& directory) {
  std::string problem = NameProblem(name);
  if (!problem.empty()) return problem;
  auto it = dir.ByUpperName.find(UpperCase(name));
  if (it == dir.ByUpperName.end()) return "is not in " + directory;
  const DirectoryEntry& entry = dir.Entries[it->second];
  if (entry.Kind == EntryKind::Directory) return "is a directory";
  if (entry.Kind != EntryKind::File) return "is not an ordinary file";
  return {};
}

// What keeps a description file from being read, empty when nothing does.
// It is read up to the bound first, so that neither a FIFO or a device nor
// a file of gigabytes holds the run or its memory.
std::string DescriptionFileProblem(Disk& disk, const std::string& path) {
  try {
    std::unique_ptr<ReadHandle> in = disk.OpenRead(path);
    std::vector<char> buffer(1 << 16);
    std::uint64_t total = 0;
    while (std::size_t got = in->Read(buffer.data(), buffer.size()))
      if ((total += got) > kMostDescriptionBytes)
        return "is larger than " + IntText(static_cast<int>(kMostDescriptionBytes >> 20)) + " MB";
  } catch (const NotAFile&) {
    return "is not an ordinary file";
  }
  return {};
}

// The described files in description-file order. Where a name was first
// described is kept by its place in the directory: every listed name is one.
long AddDescribedFiles(Disk& disk, std::ostream& console, const AreaSpec& area, AreaDirectory& dir,
                       const std::set<std::string>& skip, const ListedFileSink& take) {
  const std::string path = DescriptionPath(area);
  if (FileMissing(disk, path)) return 0;
  if (std::string problem = DescriptionFileProblem(disk, path); !problem.empty()) {
    Say(console, path + " " + problem + "; its descriptions are not used, the files are listed without them.");
    return 0;
  }
  std::set<std::string> reported;
  std::vector<long> firstLine(dir.Entries.size(), 0);  // 0: not described yet
  long listed = 0;
  ForEachDescription(disk, path, [&](DescribedFile& described) {
    const std::string upper = UpperCase(described.Name);
    const std::string where = path + " line " + IntText(described.Line) + ": ";
    if (skip.count(upper)) return;
    auto it = dir.ByUpperName.find(upper);
    if (it != dir.ByUpperName.end() && firstLine[it->second] != 0) {
      Say(console, where + described.Name + " is described in line " + IntText(firstLine[it->second]) +
                       " already; this description is not used.");
      return;
    }
    std::string problem = EntryProblem(dir, described.Name, area.Directory);
    if (!problem.empty()) {
      if (reported.insert(upper).second) Say(console, where + "\"" + described.Name + "\" " + problem + "; left out.");
      if (it != dir.ByUpperName.end()) dir.Handled[it->second] = true;
      return;
    }
    firstLine[it->second] = described.Line;
    dir.Handled[it->second] = true;
    take(Listed(dir.Entries[it->second], std::move(described.Description)));
    ++listed;
  });
  return listed;
}

// Files of the directory that the description file does not name; names
// starting with a dot are hidden on Unix and stay out unless described.
long AddUndescribedFiles(std::ostream& console, const AreaSpec& area, const AreaDirectory& dir,
                         const std::set<std::string>& skip, const ListedFileSink& take) {
  std::vector<std::pair<std::string, const DirectoryEntry*>> rest;  // by upper-case name
  for (std::size_t i = 0; i < dir.Entries.size(); ++i) {
    const DirectoryEntry& entry = dir.Entries[i];
    if (dir.Handled[i] || entry.Kind != EntryKind::File || entry.Name.front() == '.') continue;
    std::string upper = UpperCase(entry.Name);
    if (skip.count(upper)) continue;
    std::string problem = NameProblem(entry.Name);
    if (!problem.empty()) {
      Say(console, area.Directory + ": \"" + entry.Name + "\" " + problem + "; left out.");
      continue;
    }
    rest.emplace_back(std::move(upper), &entry);
  }
  std::sort(rest.begin(), rest.end());
  for (const auto& [upper, entry] : rest) take(Listed(*entry, ""));
  return static_cast<long>(rest.size());
}

}  // namespace

std::string DescriptionPath(const AreaSpec& area) {
  if (area.DescriptionFile.empty()) return JoinSysopPath(area.Directory, "files.bbs");
  if (HasDirectoryPart(area.DescriptionFile)) return area.DescriptionFile;
  return JoinSysopPath(area.Directory, area.DescriptionFile);
}

std::string NameProblem(const std::string& name) {
  if (name.empty()) return "is no file name";
  // A name of exactly kMaxText characters still passes.
  if (name.size() > kMaxText) return "is longer than a file list can carry";
  for (char c : name) {
    if (c == ' ') return "has a blank, which a file list cannot carry";
    // The cast keeps bytes above 127, negative where char is signed, from counting as control
    // characters; 127 itself is refused.
    if (static_cast<unsigned char>(c) < 32 || c == 127) return "has a control character";
  }
  return {};
}

long CatalogueAreaInto(Disk& disk, std::ostream& console, const AreaSpec& area,
                       const std::set<std::string>& skipNames, const ListedFileSink& take) {
  AreaDirectory dir = ScanArea(disk, area);
  std::set<std::string> skip = skipNames;
  if (std::string own = DescriptionNameInArea(area); !own.empty()) skip.insert(own);
  long listed = AddDescribedFiles(disk, console, area, dir, skip, take);
  return listed + AddUndescribedFiles(console, area, dir, skip, take);
}

CataloguedArea CatalogueArea(Disk& disk, std::ostream& console, const AreaSpec& area,
                             const std::set<std::string>& skipNames) {
  CataloguedArea out{area.Section, {}};
  CatalogueAreaInto(disk, console, area, skipNames, [&](ListedFile&& file) { out.Files.push_back(std::move(file)); });
  return out;
}

}  // namespace zlx
