// File-list line primitives: code byte, value, line end.
#include "filelists/format.h"

namespace zlx {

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
  for (int c = Peek(); !ended_ && c != '\r'; c = Peek()) {
    in_.Get();
    if (value.size() < 255) value.push_back(static_cast<char>(c));
  }
  return value;
}

void ListReader::NextLine() {
  for (int c = Peek(); !ended_ && c != '\r'; c = Peek()) in_.Get();
  if (ended_) return;
  in_.Get();  // the CR
  if (Peek() == '\n') in_.Get();
}

}  // namespace zlx
