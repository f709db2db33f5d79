// The AKA file: lines "main aka", rewritten for each list taken in so that a
// node's AKAs are exactly those of its newest list.
#include "filelists/aka.h"

#include <unordered_map>
#include <unordered_set>

#include "core/text.h"
#include "filelists/catalogue.h"

namespace zlx {

namespace {

// Why an AKA of a list is not taken, by the text of the AKA; at most one
// reason each, the first found.
using Refusals = std::unordered_map<std::string, std::string>;

void Refuse(Refusals& refused, const std::string& aka, const std::string& why) { refused.emplace(aka, why); }

// The AKAs that are the addresses of lists on hand, other than the node's own.
void RefuseListOwners(Run& run, const std::string& nodeText, const std::unordered_set<std::string>& asked,
                      Refusals& refused) {
  if (run.config.FileListPath.empty()) return;
  for (const std::string& name : BuildFileListCatalogue(run.disk, run.config.FileListPath)) {
    const std::string owner = AddressText(ListNameToAddress(name));
    if (owner != nodeText && asked.count(owner)) Refuse(refused, owner, "is the address of another node's list");
  }
}

}  // namespace

std::vector<std::string> UpdateAkaFile(Run& run, const std::vector<NodeAddress>& akas, const NodeAddress& node,
                                       std::vector<NodeAddress>* takenOut) {
  const std::string nodeText = AddressText(node);
  // At most a list's bound of AKAs: looked up for every line of the file.
  std::unordered_set<std::string> asked;
  for (const NodeAddress& a : akas) asked.insert(AddressText(a));
  Refusals refused;
  RefuseListOwners(run, nodeText, asked, refused);
  bool missing = FileMissing(run.disk, kAkaFileName);
  if (missing) run.Say(std::string("Creating ") + kAkaFileName);
  AsideFile aside(run.disk, kAkaFileName, kAkaTempName, run.held);
  if (!missing) {
    TextReader reader(run.disk, kAkaFileName);
    std::string line;
    while (reader.ReadLine(line)) {
      const std::string main = ExtractWord(line, 1), aka = ExtractWord(line, 2);
      if (main == nodeText || aka == nodeText) continue;
      if (asked.count(main)) Refuse(refused, main, "is the address of another node's list");
      if (asked.count(aka)) Refuse(refused, aka, "is already an AKA of " + main);
      aside.Out().Line(line);
    }
  }
  std::vector<NodeAddress> taken;
  std::vector<std::string> messages;
  for (const NodeAddress& a : akas) {
    const std::string text = AddressText(a);
    if (!refused.count(text)) taken.push_back(a);
  }
  for (const NodeAddress& a : taken) aside.Out().Line(nodeText + " " + AddressText(a));
  aside.Commit();
  for (const NodeAddress& a : taken) run.Log("Adding " + AddressText(a) + " as AKA for " + nodeText + ".");
  // The sender reads them in the order of its list.
  for (auto a = akas.rbegin(); a != akas.rend(); ++a) {
    const std::string text = AddressText(*a);
    auto why = refused.find(text);
    if (why == refused.end()) continue;
    messages.push_back("AKA " + text + " " + why->second + "; not taken.");
    run.Log("Refused " + text + " as AKA for " + nodeText + ": it " + why->second + ".");
  }
  if (takenOut) *takenOut = std::move(taken);
  return messages;
}

bool CheckAkaFile(Run& run) {
  if (FileMissing(run.disk, kAkaFileName)) return true;
  const std::string name = UpperCase(kAkaFileName);
  bool ok = true;
  auto refuse = [&](const std::string& first, long number, const std::string& line, const std::string& problem) {
    run.Say(first);
    run.Say(RefusedLineText(name, number, line, problem));
    ok = false;
  };
  TextReader reader(run.disk, kAkaFileName);
  std::string line;
  for (long number = 1; reader.ReadLine(line); ++number) {
    if (ExtractWord(line, 1).empty()) continue;  // an empty line names nothing
    for (int n = 1; n <= 2; ++n) {
      const std::string word = ExtractWord(line, n);
      std::string problem = StrictAddressProblem(word);
      // The first word is the node of a list, which a point never is.
      if (problem.empty() && n == 1 && ParseAddress(word).Point != 0) problem = "it is a point, not a node";
      if (!problem.empty()) refuse("Bad address in " + name + " - " + word, number, line, problem);
    }
    if (!ExtractWord(line, 3).empty())
      refuse("Line too long in " + name + " - " + line, number, line, "the line goes on after the AKA");
  }
  return ok;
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
