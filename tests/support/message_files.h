// Stored messages and file lists for tests: built from fields and lines,
// and read back from a station's directories.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/address.h"
#include "netmail/message.h"
#include "support/temp_dir.h"

namespace zlx::test {

// A stored message for tests: header fields and a text body (lines joined by CR).
struct TestMessage {
  std::string From = "Joe User";
  std::string To = "Zanderlox";
  std::string Subject = "request";
  NodeAddress Orig{1, 100, 5, 0};
  NodeAddress Dest{1, 396, 1, 0};
  uint16_t Attribute = 0;
  std::vector<std::string> Lines;  // each ended by CR
  std::string Encode() const;       // header, text, NUL
};

// Writes the bytes of a file list: each line is code byte, value, CR LF.
struct ListLine {
  int Code;
  std::string Value;
};
std::string EncodeList(const std::vector<ListLine>& lines);
// A small well-formed list for a node.
std::vector<ListLine> SampleList(const std::string& address, const std::string& name = "Test_BBS");

// A stored message read back: its header and its text (the bytes after the
// header, up to and including the closing NUL and what follows it).
struct StoredMessage {
  MessageHeader Header;
  std::string Text;
  std::string From() const { return FieldText(Header.FromName); }
  std::string To() const { return FieldText(Header.ToName); }
  std::string Subject() const { return FieldText(Header.Subject); }
};
// Reads a message file; fails the test when it is shorter than a header.
StoredMessage LoadMessage(const TempDir& dir, const std::string& name);
// The text lines of a message body split at CR LF (kludge lines keep their 0x01).
std::vector<std::string> BodyLines(const std::string& text);

// The lines of a message body between its kludge lines and its tear line.
std::vector<std::string> BodyText(const StoredMessage& message);

}  // namespace zlx::test
