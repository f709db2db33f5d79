// Cataloguing one file area: the files of its directory, with the lengths and
// dates the file system gives and the descriptions its files.bbs gives.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "core/files.h"

namespace zlx {

// An area as the sysop names it: the section it is listed under, its
// directory and its description file (empty: files.bbs in the directory).
struct AreaSpec {
  std::string Section;
  std::string Directory;
  std::string DescriptionFile;
};

struct ListedFile {
  std::string Name;
  std::uint64_t Length = 0;
  std::string Date;  // yymmdd of the modification date
  std::string Description;
};

struct CataloguedArea {
  std::string Section;
  std::vector<ListedFile> Files;
};

// A description file longer than this is refused with a line, its files
// listed undescribed: a hundred thousand files at 40 bytes a line stay well
// below it, and what is read of it stays within zanlist's memory.
constexpr std::uint64_t kMostDescriptionBytes = std::uint64_t{4} << 20;

// The description file of an area: a bare name lies in the area directory,
// a name with a directory part is taken as it stands.
std::string DescriptionPath(const AreaSpec& area);

// Why a file list cannot carry this file name; empty when it can.
std::string NameProblem(const std::string& name);

// The files of an area: those its description file names, in its order, then
// those it does not name, sorted by name. A name that the directory lacks, a
// directory, or a name the list cannot carry is left out with one console
// line; so is a description file that is no ordinary file or is longer than
// kMostDescriptionBytes, whose files are then listed without descriptions.
// Names in skipNames (upper case) are never listed.
CataloguedArea CatalogueArea(Disk& disk, std::ostream& console, const AreaSpec& area,
                             const std::set<std::string>& skipNames);
// The same files handed to take in that order as each is decided, so that a
// large area is written out rather than held; returns how many there were.
using ListedFileSink = std::function<void(ListedFile&&)>;
long CatalogueAreaInto(Disk& disk, std::ostream& console, const AreaSpec& area,
                       const std::set<std::string>& skipNames, const ListedFileSink& take);

}  // namespace zlx
