// The bytes of one list a block at a time, for the search's fast walk: the
// values of the list-entry grammar as spans of the block, and its line ends.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/disk.h"
#include "core/text.h"

namespace zlx::search {

// The smallest block that holds a whole file entry of cut values.
constexpr std::size_t kSmallestBlock = 4 * (kMaxListValue + 3) + 16;
constexpr int kNeedMore = -1;

// A value in the block: offset and length, at most kMaxListValue.
struct Span {
  uint32_t At = 0;
  uint32_t Size = 0;
  uint32_t End() const { return At + Size; }
};

struct Item {
  bool Magic;
  uint32_t Section;  // index into the round's sections
  Span Name, Length, Date, Description;
  uint32_t Limit() const { return std::max(Name.End(), Description.End()); }
};

// Room for the positions of line ends, left as it comes from the system:
// an index is sized for a CR in every byte of its stretch but holds about
// one in sixty, and is read only where written, so most of its pages are
// never touched (clearing them cost more than the walk of a small list).
template <typename Value>
class Room {
 public:
  void Reserve(std::size_t n) {
    if (n <= size_) return;
    data_ = std::make_unique_for_overwrite<Value[]>(n);
    size_ = n;
  }
  Value* data() { return data_.get(); }
  const Value* data() const { return data_.get(); }
  Value operator[](std::size_t i) const { return data_[i]; }

 private:
  std::unique_ptr<Value[]> data_;
  std::size_t size_ = 0;
};
using Positions = Room<uint32_t>;

// The bytes of one list, a block at a time. The list ends at its first
// Ctrl-Z or at the end of the file, as for every reader of the format.
class ListBlock {
 public:
  explicit ListBlock(std::size_t size) : size_(std::max(size, kSmallestBlock)), data_(new char[size_]) {}

  // Starts on a new list; the block is used again.
  void Open(Disk& disk, const std::string& path) {
    in_ = disk.OpenRead(path);
    end_ = 0;
    ended_ = false;
  }

  const char* Data() const { return data_.get(); }
  std::size_t End() const { return end_; }
  bool Ended() const { return ended_; }
  bool Full() const { return end_ == size_; }

  // Drops the bytes before from and fills the block up from the file.
  void Refill(std::size_t from);

  // The first CR at or after at, or End() when there is none. The walk
  // mostly moves forward; a step taken again starts over by a search. The
  // CRs are indexed as the walk comes to them, so that stretches passed
  // over without a walk cost no index.
  std::size_t NextCr(std::size_t at) {
    if (at < from_ || at > to_ + kIndexStretch) ResetIndex(at);
    if (next_ > 0 && crs_[next_ - 1] >= at)
      next_ = static_cast<std::size_t>(std::lower_bound(crs_.data(), crs_.data() + count_, at) - crs_.data());
    while (true) {
      while (next_ < count_ && crs_[next_] < at) ++next_;
      if (next_ < count_ || to_ >= end_) break;
      IndexMore();
    }
    return next_ < count_ ? crs_[next_] : end_;
  }
  // The CR after the one NextCr last gave, or End().
  std::size_t CrAfter(std::size_t nth) {
    while (next_ + nth >= count_ && to_ < end_) IndexMore();
    return next_ + nth < count_ ? crs_[next_ + nth] : end_;
  }

  // Cuts the value at [at, end) to its first kMaxListValue bytes: the rest of
  // the line, which nobody reads, is dropped up to its CR, from the block
  // and from the file as far as needed.
  void CutLongValue(std::size_t at);

 private:
  // Accepts n bytes just placed at end_, up to a Ctrl-Z; none read is the
  // end of the file.
  void Take(std::size_t n);

  // The index starts over at at: it holds the CRs of [from_, to_).
  void ResetIndex(std::size_t at) {
    crs_.Reserve(end_ + 1);
    from_ = to_ = std::min(at, end_);
    count_ = next_ = 0;
  }

  // Where the CRs of the next stretch stand: the walk takes a line end from
  // here instead of searching for it.
  void IndexMore();

  static constexpr std::size_t kIndexStretch = 1024;
  std::unique_ptr<ReadHandle> in_;
  std::size_t size_;
  std::unique_ptr<char[]> data_;
  Positions crs_;  // the first count_ hold the CRs of [from_, to_) in order
  std::size_t count_ = 0, next_ = 0, from_ = 0, to_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
};

}  // namespace zlx::search
