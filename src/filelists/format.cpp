// File-list line primitives: code byte, value, line end.
#include "filelists/format.h"

#include <algorithm>
#include <cstring>

#include "core/text.h"

namespace zlx {

namespace {

// The length of the value bytes at the front of bytes: up to a CR or a
// Ctrl-Z, which end the value (the Ctrl-Z the list as well).
std::size_t ValueBytes(std::string_view bytes) {
  const void* cr = std::memchr(bytes.data(), '\r', bytes.size());
  std::size_t n = cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - bytes.data()) : bytes.size();
  const void* stop = std::memchr(bytes.data(), kEndOfList, n);
  return stop ? static_cast<std::size_t>(static_cast<const char*>(stop) - bytes.data()) : n;
}

}  // namespace

int ListReader::Peek() {
  if (ended_) return kEndOfList;
  int c = in_.Peek();
  if (c < 0 || c == kEndOfList) {
    ended_ = true;
    return kEndOfList;
  }
  return c;
}

int ListReader::ReadCode() {
  int c = Peek();
  if (!ended_) in_.Get();
  return c;
}

std::string ListReader::ReadValue() {
  std::string value;
  SkipValue(&value);
  return value;
}

// Takes the bytes up to the next CR or the end of the list a buffer at a
// time, keeping at most kMaxListValue of them in kept.
void ListReader::SkipValue(std::string* kept) {
  while (!ended_) {
    std::string_view bytes = in_.Buffered();
    if (bytes.empty()) {
      ended_ = true;
      return;
    }
    const std::size_t n = ValueBytes(bytes);
    if (kept && kept->size() < kMaxListValue) kept->append(bytes.data(), std::min(n, kMaxListValue - kept->size()));
    in_.Skip(n);
    if (n < bytes.size()) {
      if (bytes[n] == kEndOfList) ended_ = true;
      return;
    }
  }
}

void ListReader::NextLine() {
  SkipValue(nullptr);
  if (ended_) return;
  in_.Get();  // the CR
  if (Peek() == '\n') in_.Get();
}

}  // namespace zlx
