// What one run of the cataloguer is told: the node, its areas and where the
// list goes, from zanlist.cfg and from the command line, which overrides it.
#pragma once

#include <string>
#include <vector>

#include "core/address.h"
#include "core/config.h"
#include "core/files.h"
#include "zanlist/areas.h"
#include "zanlist/codepage.h"
#include "zanlist/listwriter.h"

namespace zlx {

inline constexpr const char* kDefaultSettingsFile = "zanlist.cfg";
// What a node without a public number may give as its number, as the
// nodelist writes it; the list then carries the pattern's digits as zeros.
inline constexpr const char* kUnpublishedPhone = "-Unpublished-";

// The number of a node that publishes none: zeros where the pattern has
// "#", which every server with that pattern accepts.
std::string UnpublishedNumber(const std::string& phoneFormat);

struct ZanlistSettings {
  // The phone is set when the settings are complete, by the network's pattern.
  ListIdentity Identity{'L', "", NodeAddress{-1, 0, 0, 0}, {}, "", "", {}};
  bool HeaderGiven = false;
  // The server's PHONEFORMAT, which the telephone number must fit.
  std::string PhoneFormat = ServerConfig{}.PhoneFormat;
  CodePage Texts;  // the code page of the list's texts; none: bytes unchanged
  std::vector<AreaSpec> Areas;
  std::string OutputDirectory;  // empty: the current directory
  NodeAddress SendTo{-1, 0, 0, 0};
  std::string Outbound;
};

// Reads the settings and the command line into one record. Every problem is
// kept as one line naming where it was found (the file and line, or the
// option); a run with any problem writes nothing.
class SettingsReader {
 public:
  SettingsReader(Disk& disk, ZanlistSettings& settings) : disk_(disk), s_(settings) {}

  void ReadFile(const std::string& path);
  // Every option but -c, --help and --version. A list setting given here
  // (--aka, --magic, --area) replaces the one of the file.
  void ReadOptions(const std::vector<std::string>& args);
  // The settings no list can do without, and those that go in pairs.
  void CheckComplete();
  const std::vector<std::string>& Problems() const { return problems_; }

 private:
  void FileLine(const std::string& line, const std::string& where);
  void Option(const std::string& name, const std::string& value, const std::string& where);
  void Refuse(const std::string& where, const std::string& text) { problems_.push_back(where + ": " + text); }
  void SetAddress(const std::string& text, const std::string& where);
  void AddAkaText(const std::string& text, const std::string& where);
  void SetPhone(const std::string& text, const std::string& where);
  void SetPhoneFormat(const std::string& text, const std::string& where);
  void SetCodePage(const std::string& name, const std::string& where);
  void ReadAreaLine(const std::string& arguments, const std::string& where);
  // The number against the pattern, once both are known.
  void CheckPhone();
  void SetOs(const std::string& text, const std::string& where);
  void AddMagic(const std::string& name, const std::string& description, const std::string& where);
  void AddArea(const AreaSpec& area, const std::string& where);
  void SetDirectory(const std::string& dir, std::string& field, const std::string& where);
  void SetSend(const std::string& text, const std::string& where);
  // Drops the file's entries of a list setting when the command line first names it.
  template <typename List>
  void ReplaceFromCommandLine(List& list, bool& replaced) {
    if (onCommandLine_ && !replaced) list.clear();
    replaced = replaced || onCommandLine_;
  }

  Disk& disk_;
  ZanlistSettings& s_;
  std::vector<std::string> problems_;
  bool onCommandLine_ = false;
  std::string phoneWhere_;  // where the number was given; empty: not given
  bool akasReplaced_ = false, magicReplaced_ = false, areasReplaced_ = false;
};

// Why a text is no whole address (digits in every part, each part from 0 to
// 32767, in a form the list validator accepts); empty when it is one.
std::string AddressProblem(const std::string& text);

}  // namespace zlx
