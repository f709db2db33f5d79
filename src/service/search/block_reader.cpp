// The search's block reader: a list's bytes a block at a time with their
// line ends indexed as the walk comes to them, and the list-entry grammar
// read in place over them, each value a span of the block.
#include "service/search/block_reader.h"

#include <algorithm>
#include <cstring>

#include "core/address.h"
#include "core/bytescan.h"
#include "filelists/format.h"
#include "service/search/block_walk.h"
#include "service/search/rules.h"

namespace zlx::search {

// Offsets into the block taken before this call no longer hold, since the byte at from now stands
// at 0. The index is reset last because ResetIndex sizes its room by the final end_.
void ListBlock::Refill(std::size_t from) {
  std::memmove(data_.get(), data_.get() + from, end_ - from);
  end_ -= from;
  while (!ended_ && end_ < size_) Take(in_->Read(data_.get() + end_, size_ - end_));
  ResetIndex(0);
}

// The caller has seen more than kMaxListValue bytes without a CR from at on, so keep lies below
// end_ and the reads below always have room. The value's CR is moved to keep: one found 40 bytes
// further on slides down by 40, and end_ drops by as much.
void ListBlock::CutLongValue(std::size_t at) {
  const std::size_t keep = at + kMaxListValue;
  char* const kept = data_.get() + keep;
  if (const void* cr = std::memchr(kept, '\r', end_ - keep)) {
    std::size_t from = static_cast<std::size_t>(static_cast<const char*>(cr) - data_.get());
    std::memmove(kept, cr, end_ - from);
    end_ -= from - keep;
    ResetIndex(at);
    return;
  }
  // No CR in the block, so the whole tail goes. Each read overwrites the last one at keep until a
  // CR, a Ctrl-Z or the end of the file turns up.
  end_ = keep;
  while (!ended_) {
    std::size_t n = in_->Read(kept, size_ - keep);
    if (n == 0) {
      ended_ = true;
      return;
    }
    // A CR behind the Ctrl-Z is no longer part of the list and must not end this value.
    const void* stop = std::memchr(kept, kEndOfList, n);
    std::size_t usable = stop ? static_cast<std::size_t>(static_cast<const char*>(stop) - kept) : n;
    if (const void* cr = std::memchr(kept, '\r', usable)) {
      std::size_t from = static_cast<std::size_t>(static_cast<const char*>(cr) - kept);
      std::memmove(kept, cr, n - from);
      // end_ still equals keep here, so Take finds the moved bytes where it expects them and looks
      // for a Ctrl-Z among them.
      Take(n - from);
      ResetIndex(at);
      return;
    }
    if (stop) ended_ = true;
  }
  ResetIndex(at);
}

// The Ctrl-Z itself stays outside end_, so the walk meets kEndOfList only as the end, not as a
// byte of the block.
void ListBlock::Take(std::size_t n) {
  if (n == 0) {
    ended_ = true;
    return;
  }
  const char* fresh = data_.get() + end_;
  if (const void* stop = std::memchr(fresh, kEndOfList, n)) {
    end_ += static_cast<std::size_t>(static_cast<const char*>(stop) - fresh);
    ended_ = true;
    return;
  }
  end_ += n;
}

// With end_ at 3000 and a start at 0, successive calls index up to 1024, 2048 and 3000. New
// positions go behind the first count_, which keeps crs_ in ascending order for the search in
// NextCr.
void ListBlock::IndexMore() {
  const std::size_t stop = std::min(end_, to_ + kIndexStretch);
  count_ = static_cast<std::size_t>(IndexCrs(data_.get(), to_, stop, crs_.data() + count_) - crs_.data());
  to_ = stop;
}

void BlockWalk::Walk() {
  block_.Refill(0);
  while (true) {
    // Step alone decides whether the loop goes on. It returns false when the next item needs bytes
    // not yet in the block.
    while (state_ != State::Done && items_.size() < itemsPerRound_ && (PassOverQuietStretch(), Step())) {
    }
    DecideRound();
    // Once no command takes another hit, the rest of the list is not read.
    if (state_ == State::Done || results_.Satisfied()) return;
    if (items_.size() >= itemsPerRound_) continue;
    // The next item is not whole in the block.
    if (pos_ == 0 && block_.Full()) {
      // The item starts the block and the block is full, so a refill could add nothing. Cutting
      // overlong values makes room; if the step still fails, the refill below uses that room and
      // the step is tried again.
      cutting_ = true;
      bool stepped = Step();
      cutting_ = false;
      if (stepped) continue;
    }
    block_.Refill(pos_);
    roundStart_ = pos_ = probedTo_ = 0;
  }
}

// The cast keeps bytes in 0 to 255, so a byte 0xFF cannot be taken for kNeedMore. At the end p
// does not move, and further calls give kEndOfList again.
int BlockWalk::Code(std::size_t& p) {
  if (p < block_.End()) return static_cast<unsigned char>(block_.Data()[p++]);
  return block_.Ended() ? kEndOfList : kNeedMore;
}

// For "AB\r\nC" with p at 0 the value is offset 0, size 2, and p becomes 4. A CR without LF also
// ends a line, and the list's end closes a last line that has none.
bool BlockWalk::Rest(std::size_t& p, Span& value) {
  std::size_t cr = block_.NextCr(p);
  bool found = cr < block_.End();
  if (cutting_ && cr - p > kMaxListValue && (found || !block_.Ended())) [[unlikely]] {
    block_.CutLongValue(p);
    cr = block_.NextCr(p);
    found = cr < block_.End();
  }
  // A CR as the last byte in the block is not enough: its LF may still be in the file and would
  // later be read as a code.
  if (!block_.Ended() && (!found || cr + 1 >= block_.End())) return false;
  value = Span{static_cast<uint32_t>(p), static_cast<uint32_t>(std::min(cr - p, kMaxListValue))};
  p = cr;
  if (found) {
    ++p;
    if (p < block_.End() && block_.Data()[p] == '\n') ++p;
  }
  return true;
}

// Works on a copy of pos_ and stores it only on success. A state must finish its reads before it
// adds items or changes state_, because a failed step is run again from the same place after a
// refill.
bool BlockWalk::Step() {
  std::size_t p = pos_;
  Span v;
  switch (state_) {
    case State::Os:
    case State::Header: {
      int c = Code(p);
      if (c == kNeedMore || (c != kEndOfList && !Rest(p, v))) return false;
      state_ = state_ == State::Os ? State::Header : State::FirstCode;
      break;
    }
    case State::FirstCode:
      if ((code_ = Code(p)) == kNeedMore) return false;
      main_ = ListNameToAddress(listName_);
      state_ = State::Address;
      break;
    case State::Address:
    case State::Aka:
    case State::Name:
    case State::Phone:
      if (!HeaderStep(p)) return false;
      break;
    case State::Magic: {
      Span name, description;
      // The code of the following line is read in the same step because it chooses the next state.
      // Anything but a section or the end counts as another magic filename.
      int c;
      if (!Rest(p, name) || (c = Code(p)) == kNeedMore) return false;
      if (c == LineMagicDescription && (!Rest(p, description) || (c = Code(p)) == kNeedMore)) return false;
      items_.push_back(Item{true, 0, name, {}, {}, description});
      items_.back().Section = MagicSectionIndex();
      state_ = c == LineSection ? State::FirstSection : c == kEndOfList ? State::Done : State::Magic;
      break;
    }
    case State::FirstSection:
      if (!Rest(p, v)) return false;
      StartSection(v);
      state_ = State::Sections;
      break;
    case State::Sections:
      if (!SectionStep(p)) return false;
      break;
    case State::Done:
      return false;
  }
  pos_ = p;
  return true;
}

// code_ was read ahead by the step before. When it is not the wanted one, p stays and the same
// code is offered to the next state, so a list without AKA lines goes straight on to its name.
bool BlockWalk::HeaderStep(std::size_t& p) {
  Span v;
  int next = code_;
  const int wanted = state_ == State::Address ? LineAddress
                     : state_ == State::Aka   ? LineAka
                     : state_ == State::Name  ? LineName
                                              : LinePhone;
  const bool present = code_ == wanted;
  if (present && (!Rest(p, v) || (next = Code(p)) == kNeedMore)) return false;
  if (present) {
    std::string text = Text(v);
    if (state_ == State::Address) main_ = ParseAddress(text);
    if (state_ == State::Aka) akas_.push_back(ParseAddress(text));
    if (state_ == State::Name) {
      std::replace(text.begin(), text.end(), '_', ' ');
      name_ = std::move(text);
    }
    if (state_ == State::Phone) phone_ = std::move(text);
  }
  // Must be set before StartList runs below, which picks the next state from it.
  code_ = next;
  switch (state_) {
    case State::Address: state_ = State::Aka; break;
    case State::Aka:
      if (present) break;
      // Taken in line order, turned round once: the last AKA line first.
      std::reverse(akas_.begin(), akas_.end());
      state_ = State::Name;
      break;
    case State::Name: state_ = State::Phone; break;
    default: StartList(); break;
  }
  return true;
}

// Runs after the AKA lines have been turned round. Any code other than a magic filename or a
// section ends the walk of this list.
void BlockWalk::StartList() {
  const NodeAddress shown = AddressInZone(akas_, main_, requesterZone_);
  magicSection_ = results_.StartList(NodeHeading(name_, AddressText(shown), phone_));
  state_ = code_ == LineMagicName ? State::Magic : code_ == LineSection ? State::FirstSection : State::Done;
}

// Consecutive magic filenames share one entry: the first adds it, the next finds it at the back.
uint32_t BlockWalk::MagicSectionIndex() {
  if (sections_.empty() || sections_.back().Id != magicSection_) sections_.push_back({magicSection_, {}});
  return static_cast<uint32_t>(sections_.size() - 1);
}

void BlockWalk::StartSection(const Span& name) { sections_.push_back({results_.NewSection(), Text(name)}); }

bool BlockWalk::SectionStep(std::size_t& p) {
  int c = Code(p);
  if (c == kNeedMore) return false;
  if (c == kEndOfList) {
    state_ = State::Done;
    return true;
  }
  Span v;
  if (c == LineSection) {
    if (!Rest(p, v)) return false;
    StartSection(v);
  } else if (c == LineFileName) {
    // The quick way leaves p and items_ untouched when it refuses, so the general reading below
    // can start from the same place.
    if (RegularEntry(p)) return true;
    Item item{false, 0, {}, {}, {}, {}};
    if (!Rest(p, item.Name)) return false;
    // The codes of these three lines are not checked. If the list ends early, the remaining fields
    // become empty spans and the entry is still added.
    for (Span* field : {&item.Length, &item.Date, &item.Description})
      if (Code(p) == kNeedMore || !Rest(p, *field)) return false;
    item.Section = static_cast<uint32_t>(sections_.size() - 1);
    items_.push_back(item);
  }
  // Any other byte is passed over by itself.
  return true;
}

// Takes an entry whose four lines all end in CR LF inside the block. With a name CR at 5, the LF
// is at 6, the code at 7 and the length starts at 8; a CR at 11 gives it size 3.
bool BlockWalk::RegularEntry(std::size_t& p) {
  const char* data = block_.Data();
  const std::size_t end = block_.End();
  const std::size_t cr0 = block_.NextCr(p);
  const std::size_t cr1 = block_.CrAfter(1), cr2 = block_.CrAfter(2), cr3 = block_.CrAfter(3);
  // A missing CR comes back as End(), so the first test must precede the look at the bytes behind
  // each CR. The distance of 3 allows an empty value but refuses a line without a code byte.
  if (cr3 + 2 >= end || data[cr0 + 1] != '\n' || data[cr1 + 1] != '\n' || data[cr2 + 1] != '\n' ||
      data[cr3 + 1] != '\n' || cr0 + 3 > cr1 || cr1 + 3 > cr2 || cr2 + 3 > cr3)
    return false;
  auto cut = [](std::size_t from, std::size_t cr) {
    return Span{static_cast<uint32_t>(from), static_cast<uint32_t>(std::min(cr - from, kMaxListValue))};
  };
  items_.push_back(Item{false, static_cast<uint32_t>(sections_.size() - 1), cut(p, cr0), cut(cr0 + 3, cr1),
                        cut(cr1 + 3, cr2), cut(cr2 + 3, cr3)});
  p = cr3 + 2;
  return true;
}

}  // namespace zlx::search
