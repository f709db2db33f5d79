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
// the list's reader collects them): every line that names the node or one of
// the AKAs is dropped, then "node aka" is added for each AKA in list order and
// logged. The file is written aside and renamed over the old one in one step,
// so a run that dies leaves the old or the new file whole.
void UpdateAkaFile(Run& run, const std::vector<NodeAddress>& akas, const NodeAddress& node);
// The main address of the first line whose AKA is the given text.
std::optional<NodeAddress> FindAkaPrimary(Run& run, const std::string& addressText);

}  // namespace zlx
