// Stored messages and file lists built and read back for tests.
#include "support/message_files.h"

#include <gtest/gtest.h>

namespace zlx::test {

// Turns test messages and file lists into the bytes stored on disk, and takes stored messages
// apart again. LoadMessage splits a file at kHeaderSize into header and text; BodyLines and
// BodyText then work on that text. Encode ends its lines with a bare CR, whereas BodyLines splits
// only at CR LF.
std::string TestMessage::Encode() const {
  MessageHeader h;
  h.FromName = From;
  h.ToName = To;
  h.Subject = Subject;
  h.Date = "01 Jan 26  00:00:00";
  h.OrigZone = static_cast<uint16_t>(Orig.Zone);
  h.OrigNet = static_cast<uint16_t>(Orig.Net);
  h.OrigNode = static_cast<uint16_t>(Orig.Node);
  h.DestZone = static_cast<uint16_t>(Dest.Zone);
  h.DestNet = static_cast<uint16_t>(Dest.Net);
  h.DestNode = static_cast<uint16_t>(Dest.Node);
  h.Attribute = Attribute;
  std::string bytes = EncodeHeader(h);
  for (const std::string& line : Lines) bytes += line + "\r";
  bytes.push_back('\0');
  return bytes;
}

std::string EncodeList(const std::vector<ListLine>& lines) {
  std::string bytes;
  for (const ListLine& l : lines) {
    bytes.push_back(static_cast<char>(l.Code));
    bytes += l.Value;
    bytes += "\r\n";
  }
  return bytes;
}

std::vector<ListLine> SampleList(const std::string& address, const std::string& name) {
  return {{1, "A"},          {2, "ZanList file list"}, {3, address},        {4, name},
          {5, "555-123-4567"}, {11, "FILES"},          {12, "All files here"}, {6, "Utilities"},
          {7, "PKZ204G.EXE"}, {8, "202574"},           {9, "930201"},        {10, "PKZIP archiver version 2.04g"}};
}

StoredMessage LoadMessage(const TempDir& dir, const std::string& name) {
  std::string bytes = dir.Read(name);
  StoredMessage m;
  // ADD_FAILURE records the failure without stopping the test, so the caller goes on with an empty
  // message.
  if (bytes.size() < kHeaderSize) {
    ADD_FAILURE() << name << " is " << bytes.size() << " bytes, shorter than a header";
    return m;
  }
  m.Header = DecodeHeader(bytes);
  m.Text = bytes.substr(kHeaderSize);
  return m;
}

std::vector<std::string> BodyLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    // What follows the last CR LF is kept as a line of its own, such as the closing NUL; a text
    // that ends in CR LF gains no empty line.
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

std::vector<std::string> BodyText(const StoredMessage& message) {
  std::vector<std::string> body;
  for (const std::string& line : BodyLines(message.Text)) {
    // Lines starting with 0x01 are skipped wherever they stand, but the tear line ends the body,
    // so an origin line after it is left out.
    if (!line.empty() && line[0] == '\x01') continue;
    if (line.rfind("--- Zanderlox V", 0) == 0) break;
    body.push_back(line);
  }
  return body;
}

}  // namespace zlx::test
