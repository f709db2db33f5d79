// The AKA file zandrlox.aka: for every further address a member system
// announced in its list, the main address whose list answers for it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/address.h"
#include "core/run.h"

namespace zlx {

inline constexpr const char* kAkaFileName = "zandrlox.aka";
inline constexpr const char* kAkaTempName = "zandraka.$$$";

// Records a node's AKAs as its newest list names them (akas newest first, as
// the list's check collects them): every line of the node, and every line
// that names the node as another's AKA, is dropped, then "node aka" is added
// for each AKA in list order and logged. An AKA that is another node's own
// address (its list is on hand, or it is a main address of the file) or
// already another node's AKA stays that node's: it is not taken, and the
// lines returned, one per such AKA, tell the list's sender so. The file is
// written aside and renamed over the old one in one step, so a run that dies
// leaves the old or the new file whole.
// The AKAs taken go into taken when it is given.
std::vector<std::string> UpdateAkaFile(Run& run, const std::vector<NodeAddress>& akas, const NodeAddress& node,
                                       std::vector<NodeAddress>* taken = nullptr);
// Start-up check of the AKA file: every line names a node and an address,
// read strictly; each bad word or line is a console line. A missing file passes.
bool CheckAkaFile(Run& run);
// The main address of the first line whose AKA is the given text.
std::optional<NodeAddress> FindAkaPrimary(Run& run, const std::string& addressText);

}  // namespace zlx
