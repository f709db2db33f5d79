// Reading zanlist.cfg (keyword and arguments per line, ";" comments, any case,
// as in zandrlox.cfg) and the command line into the cataloguer's settings.
#include "zanlist/settings.h"

#include <algorithm>
#include <tuple>

#include "core/address.h"
#include "core/config.h"
#include "core/text.h"
#include "filelists/validate.h"

namespace zlx {

namespace {

// Comment removed, tabs made blanks, blanks trimmed and runs of them made one.
std::string NormaliseLine(std::string line) {
  // The comment goes first, so the blanks that stood in front of it end up last and fall to the
  // trim at the end.
  StripComment(line);
  std::string out;
  for (char c : line) {
    if (c == '\t') c = ' ';
    // A blank is dropped at the start of the line or after another blank: a tab and three blanks
    // between two words leave one blank. This holds inside double quotes too, so a quoted section
    // name from the configuration has single blanks.
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out.push_back(c);
  }
  return TrimRight(out);
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// NAME=VALUE of an option; the value is empty when there is no "=".
std::pair<std::string, std::string> SplitAt(const std::string& text, char mark) {
  // The first mark splits and later ones stay in the value: "DOORS=a=b" gives "DOORS" and "a=b".
  // "DOORS" and "DOORS=" give the same pair, so a caller that must tell them apart looks for the
  // mark itself.
  auto at = text.find(mark);
  if (at == std::string::npos) return {text, ""};
  return {text.substr(0, at), text.substr(at + 1)};
}

// SECTION=DIR[:FILES.BBS] of --area; the description file follows the last ":".
AreaSpec AreaOption(const std::string& value) {
  auto [section, rest] = SplitAt(value, '=');
  AreaSpec area{section, rest, ""};
  // "EDIT=/srv/edit:files.bbs" gives the section EDIT, the directory /srv/edit and the description
  // file files.bbs. With no colon the whole rest is the directory and the description file stays
  // empty.
  if (auto colon = rest.find_last_of(':'); colon != std::string::npos) {
    area.Directory = rest.substr(0, colon);
    area.DescriptionFile = rest.substr(colon + 1);
  }
  return area;
}

}  // namespace

// Each # becomes a 0 and the hyphens stay, so the pattern "##-####" gives "00-0000", a number of
// the pattern's own shape. CheckPhone falls back on it.
std::string UnpublishedNumber(const std::string& phoneFormat) {
  std::string number = phoneFormat;
  std::replace(number.begin(), number.end(), '#', '0');
  return number;
}

// An empty result means the address can be used; the setters call ParseAddress only after that.
// The text has no full stop at its end because they add it.
std::string AddressProblem(const std::string& text) {
  // The server reads AKAs by this very rule; zanlist only words it for a member.
  switch (ReadStrictAddress(text).Fault) {
    case AddressFault::None: return {};
    case AddressFault::TooLong: return Quoted(text) + " has more digits than a file list can carry";
    default: return Quoted(text) + " is no address of the form zone:net/node";
  }
}

// A missing file is noted in problems_ and changes no setting.
void SettingsReader::ReadFile(const std::string& path) {
  if (FileMissing(disk_, path)) {
    problems_.push_back("Cannot open the configuration " + path + ".");
    return;
  }
  TextReader in(disk_, path);
  std::string raw;
  // Blank and comment lines are counted although they are not passed on, so the number in a
  // message is the line's place in the file as the member sees it.
  for (long number = 1; in.ReadLine(raw); ++number) {
    std::string line = NormaliseLine(raw);
    if (!line.empty()) FileLine(line, path + " line " + IntText(number));
  }
}

// Takes a line from NormaliseLine and hands its values mostly to the same setters as Option, so
// both sources meet the same checks. The keyword is compared in upper case, while the arguments
// keep their case: word2 serves the one-word settings, rest2 those that run to the line's end.
void SettingsReader::FileLine(const std::string& line, const std::string& where) {
  const std::string keyword = UpperCase(ExtractWord(line, 1));
  const std::string word2 = ExtractWord(line, 2);
  const std::string rest2 = TextFromWord(line, 2);
  // Both helpers report the refusal themselves, so a branch below simply does nothing when they
  // return false.
  auto needs = [&](const std::string& what) {
    if (!word2.empty()) return true;
    Refuse(where, keyword + " needs " + what + ".");
    return false;
  };
  // For "PHONE 12 345" the third word is not empty, so the line is refused with "345" quoted as
  // too much.
  auto oneWord = [&](const std::string& what) {
    if (!needs(what)) return false;
    if (ExtractWord(line, 3).empty()) return true;
    Refuse(where, keyword + " takes " + what + " (one word); " + Quoted(TextFromWord(line, 3)) + " is too much.");
    return false;
  };
  if (keyword == "ADDRESS") {
    if (oneWord("the node's main address")) SetAddress(word2, where);
  } else if (keyword == "AKA") {
    if (oneWord("an address")) AddAkaText(word2, where);
  } else if (keyword == "NAME") {
    if (needs("the system's name")) s_.Identity.SystemName = rest2;
  } else if (keyword == "PHONE") {
    if (oneWord("a telephone number")) SetPhone(word2, where);
  } else if (keyword == "PHONEFORMAT") {
    if (oneWord("the server's telephone pattern")) SetPhoneFormat(word2, where);
  } else if (keyword == "CODEPAGE") {
    if (oneWord("a code page")) SetCodePage(word2, where);
  } else if (keyword == "OS") {
    if (oneWord("a letter")) SetOs(word2, where);
  } else if (keyword == "HEADER") {
    // No argument is demanded here: a bare HEADER sets an empty header, and HeaderGiven tells that
    // apart from a header not mentioned at all.
    s_.Identity.Header = rest2;
    s_.HeaderGiven = true;
  } else if (keyword == "MAGIC") {
    if (needs("a magic name and its description")) AddMagic(word2, TextFromWord(line, 3), where);
  } else if (keyword == "AREA") {
    ReadAreaLine(rest2, where);
  } else if (keyword == "OUTPUT") {
    if (oneWord("a directory")) SetDirectory(word2, s_.OutputDirectory, where);
  } else if (keyword == "SEND") {
    if (oneWord("the server's address")) SetSend(word2, where);
  } else if (keyword == "OUTBOUND") {
    if (oneWord("the mailer's outbound directory")) SetDirectory(word2, s_.Outbound, where);
  } else {
    Refuse(where, "Unknown keyword " + Quoted(ExtractWord(line, 1)) + ".");
  }
}

// A section name is one word, or in double quotes when it holds blanks:
// AREA "Text Editors" /srv/files/edit
void SettingsReader::ReadAreaLine(const std::string& arguments, const std::string& where) {
  // This is the reading for a one-word section name; both values are replaced below when the
  // arguments open with a double quote.
  std::string section = ExtractWord(arguments, 1);
  std::string rest = TextFromWord(arguments, 2);
  if (!arguments.empty() && arguments[0] == '"') {
    auto close = arguments.find('"', 1);
    if (close == std::string::npos) return Refuse(where, "the section name has no closing double quote.");
    if (close + 1 < arguments.size() && arguments[close + 1] != ' ')
      return Refuse(where, "the section name's closing double quote is followed by " +
                               Quoted(ExtractWord(arguments.substr(close + 1), 1)) + " without a blank.");
    // In "Text Editors" /srv/files/edit the quotes are at 0 and 13: the name is the 12 characters
    // from 1, and the rest starts at 15, past the quote and its one blank. The size test keeps
    // substr from starting beyond the end, which would throw.
    section = arguments.substr(1, close - 1);
    rest = close + 2 < arguments.size() ? arguments.substr(close + 2) : "";
  }
  // This also catches AREA with nothing after it. The rest is cut at blanks, so neither the
  // directory nor the description file can hold one here.
  if (ExtractWord(rest, 1).empty()) return Refuse(where, "AREA needs a section name and a directory.");
  if (!ExtractWord(rest, 3).empty())
    return Refuse(where, "AREA takes a section name, a directory and a description file; " +
                             Quoted(TextFromWord(rest, 3)) + " is too much.");
  AddArea({section, ExtractWord(rest, 1), ExtractWord(rest, 2)}, where);
}

// Takes the arguments in order, and a bad one is refused without stopping the loop, so one run can
// report several. The flag goes up before the first option is handled and is not lowered here.
void SettingsReader::ReadOptions(const std::vector<std::string>& args) {
  onCommandLine_ = true;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i], value;
    bool inlineValue = false;
    // The split is at the first "=", so --area=EDIT=/srv/edit gives the option --area and the
    // value EDIT=/srv/edit.
    if (name.rfind("--", 0) == 0 && name.find('=') != std::string::npos) {
      std::tie(name, value) = SplitAt(name, '=');
      inlineValue = true;
    } else if (name.rfind("-c", 0) == 0 && name.size() > 2) {
      continue;  // -cFILE, read before the options
    }
    // Tested before a value is fetched, so an unknown option does not swallow the argument after
    // it. A new option must be added both here and in Option, which passes over a name it has no
    // branch for without a word.
    const bool known = name == "-c" || name == "-o" || name == "--output" || name == "--address" ||
                       name == "--aka" || name == "--name" || name == "--phone" || name == "--os" ||
                       name == "--header" || name == "--magic" || name == "--area" || name == "--send" ||
                       name == "--outbound" || name == "--phone-format" || name == "--codepage";
    if (!known) {
      Refuse(name, "unknown option (zanlist --help lists them)");
      continue;
    }
    // An inline value may be empty, as in --name=, and still counts as given. Otherwise the next
    // argument is the value whatever it looks like, even one that begins with a hyphen.
    if (!inlineValue) {
      if (i + 1 >= args.size()) {
        Refuse(name, "needs a value");
        continue;
      }
      value = args[++i];
    }
    // The value of a separate -c has been stepped over by now, so it is not mistaken for an
    // option; nothing else is done with it here.
    if (name != "-c") Option(name, value, name);
  }
}

void SettingsReader::Option(const std::string& name, const std::string& value, const std::string& where) {
  if (name == "--address") SetAddress(value, where);
  else if (name == "--aka") AddAkaText(value, where);
  else if (name == "--name") s_.Identity.SystemName = value;
  else if (name == "--phone") SetPhone(value, where);
  else if (name == "--phone-format") SetPhoneFormat(value, where);
  else if (name == "--codepage") SetCodePage(value, where);
  else if (name == "--os") SetOs(value, where);
  else if (name == "--header") {
    s_.Identity.Header = value;
    s_.HeaderGiven = true;
  } else if (name == "--magic") {
    // Without a second "=" the description is empty, and the magic name is still accepted if it
    // passes its own check.
    auto [magic, description] = SplitAt(value, '=');
    AddMagic(magic, description, where);
  } else if (name == "--area") {
    // Checked before the split, since AreaOption would turn a missing "=" into an empty directory
    // and the message would then be about the wrong thing.
    if (value.find('=') == std::string::npos) Refuse(where, "takes SECTION=DIRECTORY[:FILES.BBS], not " + Quoted(value));
    else AddArea(AreaOption(value), where);
  } else if (name == "-o" || name == "--output") SetDirectory(value, s_.OutputDirectory, where);
  else if (name == "--send") SetSend(value, where);
  else if (name == "--outbound") SetDirectory(value, s_.Outbound, where);
}

void SettingsReader::SetAddress(const std::string& text, const std::string& where) {
  if (std::string problem = AddressProblem(text); !problem.empty()) return Refuse(where, problem + ".");
  NodeAddress address = ParseAddress(text);
  if (address.Point != 0)
    return Refuse(where, Quoted(text) + " is a point; a file list is made under its node's address.");
  // The address is turned into a list name and back; a number too large for the name does not come
  // back the same, and the address is refused. An address set earlier then stays.
  if (ListNameToAddress(MakeListName(address)) != address)
    return Refuse(where, Quoted(text) + " cannot name a file list (zone up to " + IntText(kMostListZone) +
                                 ", net and node up to " + IntText(kMostListNetOrNode) + ").");
  s_.Identity.Address = address;
}

void SettingsReader::AddAkaText(const std::string& text, const std::string& where) {
  // Runs before the text is checked, so it takes effect even when the address is then refused.
  ReplaceFromCommandLine(s_.Identity.Akas, akasReplaced_);
  if (std::string problem = AddressProblem(text); !problem.empty()) return Refuse(where, problem + ".");
  s_.Identity.Akas.push_back(ParseAddress(text));
}

// The number is stored unchecked, because the pattern it must fit may come later in the file or on
// the command line. The place is kept for the message CheckPhone may give.
void SettingsReader::SetPhone(const std::string& text, const std::string& where) {
  s_.Identity.Phone = text;
  phoneWhere_ = where;
}

void SettingsReader::SetPhoneFormat(const std::string& text, const std::string& where) {
  if (!IsPhoneFormat(text))
    return Refuse(where, Quoted(text) + " is no telephone pattern: write it as the server's PHONEFORMAT line, "
                                        "a # for each digit and a - for each hyphen.");
  s_.PhoneFormat = text;
}

void SettingsReader::SetCodePage(const std::string& name, const std::string& where) {
  std::string problem;
  std::optional<CodePage> page = CodePage::Open(name, problem);
  // The earlier code page stays in use when the new one cannot be opened.
  if (!page) return Refuse(where, problem + ".");
  s_.Texts = *page;
}

void SettingsReader::CheckPhone() {
  std::string& phone = s_.Identity.Phone;
  // An empty phoneWhere_ means that no number was given at all. An empty number that was given, as
  // with --phone=, goes on to the pattern check instead.
  if (phoneWhere_.empty() || UpperCase(phone) == UpperCase(kUnpublishedPhone)) {
    phone = UnpublishedNumber(s_.PhoneFormat);
    return;
  }
  // Only the pattern is filled in; the other settings of this ServerConfig keep their defaults.
  ServerConfig server;
  server.PhoneFormat = s_.PhoneFormat;
  if (!IsValidPhone(server, phone))
    Refuse(phoneWhere_, Quoted(phone) + " is refused by the server's telephone pattern " + s_.PhoneFormat +
                            " (a digit for each #, a hyphen for each -); give the server's pattern with "
                            "PHONEFORMAT or --phone-format, or " + kUnpublishedPhone + " for no public number.");
}

void SettingsReader::SetOs(const std::string& text, const std::string& where) {
  std::string letter = UpperCase(text);
  // "l" is taken as L; an empty text, "Linux" and "7" are refused.
  if (letter.size() != 1 || letter[0] < 'A' || letter[0] > 'Z')
    return Refuse(where, Quoted(text) + " is no operating-system letter (one letter, A to Z).");
  s_.Identity.Os = letter[0];
}

void SettingsReader::AddMagic(const std::string& name, const std::string& description, const std::string& where) {
  ReplaceFromCommandLine(s_.Identity.Magic, magicReplaced_);
  if (std::string problem = NameProblem(name); !problem.empty())
    return Refuse(where, "the magic name " + Quoted(name) + " " + problem + ".");
  s_.Identity.Magic.push_back({name, description});
}

void SettingsReader::AddArea(const AreaSpec& area, const std::string& where) {
  // As with AKAs and magic names, this comes before the checks. Areas are then appended in the
  // order given, and two with the same section name stay two entries.
  ReplaceFromCommandLine(s_.Areas, areasReplaced_);
  if (area.Section.empty()) return Refuse(where, "the area has no section name.");
  if (!disk_.IsDirectory(area.Directory))
    return Refuse(where, "the area directory " + Quoted(area.Directory) + " does not exist.");
  if (!area.DescriptionFile.empty() && FileMissing(disk_, DescriptionPath(area)))
    return Refuse(where, "the description file " + Quoted(DescriptionPath(area)) + " does not exist.");
  s_.Areas.push_back(area);
}

// The field is the caller's own setting, OutputDirectory or Outbound, and is changed only once the
// directory is known to exist.
void SettingsReader::SetDirectory(const std::string& dir, std::string& field, const std::string& where) {
  if (!disk_.IsDirectory(dir)) return Refuse(where, "the directory " + Quoted(dir) + " does not exist.");
  field = dir;
}

void SettingsReader::SetSend(const std::string& text, const std::string& where) {
  if (std::string problem = AddressProblem(text); !problem.empty()) return Refuse(where, problem + ".");
  NodeAddress address = ParseAddress(text);
  if (address.Point != 0) return Refuse(where, Quoted(text) + " is a point; send the list to the server's node.");
  s_.SendTo = address;
}

// To be called after the file and the options are read, since the checks compare settings that may
// come in either order or from either source. It adds each problem it finds to the list instead of
// stopping at the first.
void SettingsReader::CheckComplete() {
  CheckPhone();
  // The server takes neither: its main address names the list already, and
  // it refuses AKAs beyond its bound.
  for (const NodeAddress& aka : s_.Identity.Akas)
    if (aka == s_.Identity.Address)
      problems_.push_back("The AKA " + AddressText(aka) + " is the node's main address; a list names it once.");
  if (s_.Identity.Akas.size() > kMaxListAkas)
    problems_.push_back("More AKAs than the " + IntText(static_cast<long>(kMaxListAkas)) + " a server takes.");
  // A zone below 0 stands for an address not set, here and for SendTo below.
  if (s_.Identity.Address.Zone < 0) problems_.push_back("No node address: give ADDRESS in the configuration, or --address.");
  if (s_.Identity.SystemName.empty()) problems_.push_back("No system name: give NAME in the configuration, or --name.");
  if (s_.Areas.empty()) problems_.push_back("No file area: give AREA lines in the configuration, or --area.");
  // SEND and OUTBOUND belong together: both or neither pass, and one alone is a problem, worded
  // for the one that is absent.
  if (s_.SendTo.Zone >= 0 && s_.Outbound.empty())
    problems_.push_back("Sending needs the mailer's outbound directory: give OUTBOUND, or --outbound.");
  if (s_.SendTo.Zone < 0 && !s_.Outbound.empty())
    problems_.push_back("An outbound directory without the server's address: give SEND, or --send.");
}

}  // namespace zlx
