// The configuration record of one run, read from zandrlox.cfg, with the
// server's own addresses, its alias names and the zone descriptions.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "core/address.h"
#include "core/files.h"

namespace zlx {

enum class MailerKind : int16_t { Binkley = 1, FrontDoor = 2 };

struct ServerConfig {
  NodeAddress SystemAddress{-1, 0, 0, 0};
  MailerKind Mailer = MailerKind::Binkley;
  bool LogEnabled = false;
  bool BackupEnabled = false;
  bool ForcePhone = true;
  bool KillSent = true;
  // Whether what a run counts as done is flushed to the medium (NOFLUSH
  // turns it off, for a station on a RAM disk that a power cut empties anyway).
  bool Flush = true;
  // The server's further addresses, newest AKA line first.
  std::vector<NodeAddress> AkaList;
  // Further recipient names the server answers to, upper-cased, newest first.
  std::vector<std::string> AliasList;
  std::string NetmailPath;
  std::string NetfilesPath;
  std::string FileListPath;
  std::string OutboundPath;
  std::string ConfigFileName = "zandrlox.cfg";
  std::string LogFileName = "zandrlox.log";
  std::string OriginLine;
  std::string BackupPath;
  std::string PhoneFormat = "###-###-####";
  std::string MotdFileName;
  // The most messages one reply may take; 0 means no limit.
  int16_t MaxReply = 50;
  // Lines of the file that set nothing (an unknown keyword, a refused
  // argument): a run goes on without them, the station check fails on them.
  int LinesNotTaken = 0;
  // NODE and AKA lines refused: a server unsure of its own addresses does not start.
  int RefusedAddressLines = 0;
};

// A zone described by a ZONE line, or added by the zone listing.
struct ZoneEntry {
  std::string ZoneText;
  std::string Description;
  long NodeCount = 0;  // counted past 32767: member lists may name any number of nodes
};
// Kept in ascending zone order; zones that are no number sort last.
using ZoneList = std::vector<ZoneEntry>;

// A PHONEFORMAT pattern: "#" for a digit, "-" for itself, nothing else.
// The member side checks its network's pattern by the same rule.
bool IsPhoneFormat(std::string_view pattern);

void AddAka(std::vector<NodeAddress>& list, const NodeAddress& address);
void AddZoneEntry(ZoneList& zones, const std::string& zoneText, const std::string& description);

// Reads config.ConfigFileName into config and zones; problems become console lines.
void ReadConfigFile(Disk& disk, std::ostream& console, ServerConfig& config, ZoneList& zones);
// True when every required setting is present; prints a line for each one missing.
bool CheckServerConfig(std::ostream& console, const ServerConfig& config);

// Writes one console line, ended by CR LF as every line the server writes.
void Say(std::ostream& console, std::string_view line);

}  // namespace zlx
