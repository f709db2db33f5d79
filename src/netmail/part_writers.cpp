// Writing a long reply's parts beside the search: a small queue and its
// writers, and the one way a part is created and written.
#include "netmail/part_writers.h"

#include <algorithm>
#include <system_error>

#include "core/run.h"
#include "core/text.h"

namespace zlx {

static_assert(ReplyWritersFor(1u << 20) <= kMostPartWriters);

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

PartWriters::PartWriters(Disk& disk, unsigned threads) : disk_(disk) {
  try {
    for (unsigned i = 0; i < std::max(1u, threads); ++i) threads_.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
    // No more threads to be had: those started write alone, and with none
    // the run's thread writes the parts itself.
  }
}

PartWriters::~PartWriters() { Stop(); }

std::vector<std::size_t> PartWriters::Stop() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    stopping_ = true;
    DropWaiting();
  }
  work_.notify_all();
  for (std::thread& t : threads_) t.join();
  threads_.clear();
  std::vector<std::size_t> notWritten = std::move(dropped_);
  for (const RefusedPart& part : refused_) notWritten.push_back(part.Index);
  refused_.clear();
  return notWritten;
}

void PartWriters::DropWaiting() {
  for (const Part& part : waiting_)
    if (!part.Removal) dropped_.push_back(part.Index);
  waiting_.clear();
}

void PartWriters::RaiseFault() {
  if (fault_) std::rethrow_exception(fault_);
}

void PartWriters::Write(std::size_t index, std::string temp, std::string bytes) {
  Hand(Part{index, std::move(temp), std::move(bytes)});
}

void PartWriters::Remove(std::string path) { Hand(Part{0, std::move(path), std::string(), true}); }

void PartWriters::Hand(Part part) {
  std::unique_lock<std::mutex> hold(mutex_);
  room_.wait(hold, [this] { return waiting_.size() < kWaiting || fault_; });
  RaiseFault();
  waiting_.push_back(std::move(part));
  ++handed_;
  const bool wake = waiting_.size() >= kWakeAt;
  hold.unlock();
  if (wake) work_.notify_one();
}

std::string PartWriters::Room() {
  std::lock_guard<std::mutex> hold(mutex_);
  if (rooms_.empty()) return std::string();
  std::string room = std::move(rooms_.back());
  rooms_.pop_back();
  return room;
}

std::vector<RefusedPart> PartWriters::Finish() {
  work_.notify_all();  // the last parts may be fewer than wake a writer
  std::unique_lock<std::mutex> hold(mutex_);
  room_.wait(hold, [this] { return written_ == handed_ || fault_; });
  RaiseFault();
  return std::move(refused_);
}

// Each writer takes the oldest waiting part. After a fault nothing more is
// written: the reply is given up, and the fault goes to the run's thread.
void PartWriters::Work() {
  std::unique_lock<std::mutex> hold(mutex_);
  for (;;) {
    work_.wait(hold, [this] { return stopping_ || !waiting_.empty(); });
    if (stopping_) return;
    Part part = std::move(waiting_.front());
    waiting_.pop_front();
    hold.unlock();
    room_.notify_one();
    bool written = false;
    std::exception_ptr fault;
    try {
      if (part.Removal) disk_.Remove(part.Temp);
      else written = WriteUnplacedPart(disk_, part.Temp, part.Bytes);
    } catch (...) {
      fault = std::current_exception();
    }
    hold.lock();
    if (fault && !fault_) fault_ = fault;
    if (fault) DropWaiting();
    if (!fault && !written && !part.Removal) refused_.push_back(RefusedPart{part.Index, std::move(part.Bytes)});
    ++written_;
    // Kept for the next parts, as many as can wait at once.
    if (!part.Bytes.empty() && rooms_.size() < kWaiting + kMostPartWriters) rooms_.push_back(std::move(part.Bytes));
    hold.unlock();
    room_.notify_all();
    part.Bytes = std::string();  // freed outside the lock
    hold.lock();
  }
}

}  // namespace zlx
