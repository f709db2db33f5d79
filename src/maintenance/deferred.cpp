// The requests that waited for a busy outbound, made again at the start of
// every run's maintenance until the node's flag is free.
#include "maintenance/deferred.h"

#include <algorithm>

#include "core/files.h"
#include "core/text.h"
#include "maintenance/outbound.h"

namespace zlx {

namespace {

// Replaces the file in one step; no file at all when nothing is kept. Within
// a unit, an empty file stands for it until the unit's record removes it.
void WriteDeferredRequests(Run& run, const std::vector<DeferredRequest>& requests) {
  if (requests.empty() && !run.held) {
    if (!FileMissing(run.disk, kDeferredFileName)) {
      run.disk.Remove(kDeferredFileName);
      run.disk.Flush(".");
    }
    return;
  }
  AsideFile file(run.disk, kDeferredFileName, kDeferredTempName, run.held);
  for (const DeferredRequest& r : requests) file.Out().Line(AddressText(r.Wanted) + " " + AddressText(r.From));
  file.Commit();
  if (requests.empty()) run.held->Hold(HeldStep{HeldStepKind::Remove, "", kDeferredFileName, "", ""});
}

std::string DeferredFile(const Run& run) {
  return run.held ? run.held->Current(kDeferredFileName) : std::string(kDeferredFileName);
}

}  // namespace

std::vector<DeferredRequest> ReadDeferredRequests(Run& run) {
  std::vector<DeferredRequest> requests;
  const std::string path = DeferredFile(run);
  if (FileMissing(run.disk, path)) return requests;
  TextReader reader(run.disk, path);
  std::string line;
  while (reader.ReadLine(line)) {
    std::string wanted = ExtractWord(line, 1), from = ExtractWord(line, 2);
    if (!ValidAddressText(wanted) || !ValidAddressText(from)) continue;
    DeferredRequest r{ParseAddress(wanted), ParseAddress(from)};
    if (std::find(requests.begin(), requests.end(), r) == requests.end()) requests.push_back(r);
  }
  return requests;
}

void DeferRequest(Run& run, const DeferredRequest& request) {
  std::vector<DeferredRequest> requests = ReadDeferredRequests(run);
  if (std::find(requests.begin(), requests.end(), request) != requests.end()) return;
  requests.push_back(request);
  WriteDeferredRequests(run, requests);
}

void RetryDeferredRequests(Run& run) {
  const std::vector<DeferredRequest> kept = ReadDeferredRequests(run);
  for (const DeferredRequest& r : kept) {
    if (RequestFileList(run, r.Wanted, r.From) == RequestOutcome::Deferred) continue;
    std::vector<DeferredRequest> left = ReadDeferredRequests(run);
    left.erase(std::remove(left.begin(), left.end(), r), left.end());
    WriteDeferredRequests(run, left);
  }
}

}  // namespace zlx
