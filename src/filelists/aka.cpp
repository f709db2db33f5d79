// The AKA file: lines "main aka", rewritten for each list taken in so that a
// node's AKAs are exactly those of its newest list.
#include "filelists/aka.h"

#include <unordered_set>

#include "core/text.h"

namespace zlx {

void UpdateAkaFile(Run& run, const std::vector<NodeAddress>& akas, const NodeAddress& node) {
  const std::string nodeText = AddressText(node);
  // A set, since a list may name many AKAs and the file may hold many lines.
  std::unordered_set<std::string> dropped{nodeText};
  for (const NodeAddress& a : akas) dropped.insert(AddressText(a));
  auto mentioned = [&](const std::string& word) { return dropped.count(word) != 0; };
  bool missing = FileMissing(run.disk, kAkaFileName);
  if (missing) run.Say(std::string("Creating ") + kAkaFileName);
  AsideFile aside(run.disk, kAkaFileName, kAkaTempName);
  if (!missing) {
    TextReader reader(run.disk, kAkaFileName);
    std::string line;
    while (reader.ReadLine(line)) {
      if (mentioned(ExtractWord(line, 1)) || mentioned(ExtractWord(line, 2))) continue;
      aside.Out().Line(line);
    }
  }
  for (const NodeAddress& a : akas) aside.Out().Line(nodeText + " " + AddressText(a));
  aside.Commit();
  for (const NodeAddress& a : akas) run.Log("Adding " + AddressText(a) + " as AKA for " + nodeText + ".");
}

std::optional<NodeAddress> FindAkaPrimary(Run& run, const std::string& addressText) {
  if (FileMissing(run.disk, kAkaFileName)) {
    OutFile(run.disk, kAkaFileName).Close();
    return std::nullopt;
  }
  TextReader reader(run.disk, kAkaFileName);
  std::string line;
  while (reader.ReadLine(line))
    if (ExtractWord(line, 2) == addressText) return ParseAddress(ExtractWord(line, 1));
  return std::nullopt;
}

}  // namespace zlx
