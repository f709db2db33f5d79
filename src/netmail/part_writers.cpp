// Writing a long reply's parts beside the search: the writers, and the one
// way a part is created and written.
#include "netmail/part_writers.h"

#include <algorithm>

#include "core/text.h"

namespace zlx {

std::string PartsDirectory(const std::string& netmailPath, unsigned k) {
  return JoinPath(netmailPath, "zandrw" + IntText(static_cast<int>(k)) + ".$$$");
}

void RemovePartsDirectory(Disk& disk, const std::string& dir) {
  try {
    disk.RemoveDirectory(dir);
  } catch (const DosError&) {
  }
}

bool WriteUnplacedPart(Disk& disk, const std::string& temp, std::string_view bytes) {
  std::unique_ptr<WriteHandle> file = disk.OpenNew(temp);
  if (!file) return false;
  file->Write(bytes.data(), bytes.size());
  file->Close();
  return true;
}

// Each writer takes the oldest waiting part; the parts come back to the
// run's thread in the order they went, a writer's fault at its part.
PartWriters::PartWriters(Disk& disk, unsigned threads)
    : workers_(std::max(1u, threads),
               {.Items = kInFlight, .Held = kInFlight, .WakeAt = kWakeAt},
               [&disk] {
                 return [&disk, written = Written()](Part& part, Workers<Part, Written>::Handing& out) mutable {
                   written.Index = part.Index;
                   written.Refused = false;
                   if (part.Removal) disk.Remove(part.Temp);
                   else written.Refused = !WriteUnplacedPart(disk, part.Temp, part.Bytes);
                   written.Bytes = std::move(part.Bytes);
                   out.GiveLast(written);
                 };
               }) {}

PartWriters::~PartWriters() { Stop(); }

void PartWriters::TakeOne() {
  --inFlight_;
  workers_.TakeItem(taken_, [this](Written& part) {
    if (part.Refused) refused_.push_back(RefusedPart{part.Index, std::move(part.Bytes)});
    // Kept for the next parts, as many as can wait at once.
    else if (!part.Bytes.empty() && rooms_.size() < kWaiting + kMostPartWriters) rooms_.push_back(std::move(part.Bytes));
    part.Bytes = std::string();
  });
}

std::vector<std::size_t> PartWriters::Stop() {
  std::vector<std::size_t> notWritten;
  const std::vector<Part> dropped = workers_.Stop();
  inFlight_ -= dropped.size();
  for (const Part& part : dropped)
    if (!part.Removal) notWritten.push_back(part.Index);
  // What the writers were at is done now: a name found taken is not the
  // reply's, a fault ends only its own part.
  while (inFlight_ > 0) {
    try {
      TakeOne();
    } catch (...) {
    }
  }
  for (const RefusedPart& part : refused_) notWritten.push_back(part.Index);
  refused_.clear();
  return notWritten;
}

// Counted here rather than asked of the writers: the run's thread takes
// their lock as seldom as it can.
void PartWriters::MakeRoom() {
  if (inFlight_ == kInFlight) TakeOne();
  ++inFlight_;
}

void PartWriters::Write(std::size_t index, std::string temp, std::string bytes) {
  MakeRoom();
  workers_.Hand(Part{index, std::move(temp), std::move(bytes)});
}

void PartWriters::Remove(std::string path) {
  MakeRoom();
  workers_.Hand(Part{0, std::move(path), std::string(), true});
}

std::string PartWriters::Room() {
  if (rooms_.empty()) return std::string();
  std::string room = std::move(rooms_.back());
  rooms_.pop_back();
  return room;
}

std::vector<RefusedPart> PartWriters::Finish() {
  while (inFlight_ > 0) TakeOne();
  return std::move(refused_);
}

}  // namespace zlx
