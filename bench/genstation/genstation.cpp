// zlx-genstation: writes a deterministic synthetic station for the benchmarks:
// configuration, data files, empty netmail and a collection of member lists.
//   zlx-genstation DIR MEGABYTES [SEED]
//   zlx-genstation --list FILE MEGABYTES [SEED]   one list of 1:234/5
// Besides the station it writes DIR/terms.txt: "rare KIND TERM" lines (terms
// planted a few times each across the collection) and "common KIND TERM"
// lines (words that fill many replies), for the search scenarios.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// splitmix64: small, fast and the same on every machine.
class Random {
 public:
  // Every name, size, date and text of the station is drawn from this one sequence, so one more or
  // one less draw changes all that is generated after it.
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Gives 0 to n - 1. n must be at least 1, because the remainder by zero is undefined.
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
  // The top 53 bits of the draw, scaled by 2^-53, make a double from 0 up to but not including 1.
  // So p = 0 never holds and p of 1 or more always does.
  bool Chance(double p) { return (Next() >> 11) * (1.0 / 9007199254740992.0) < p; }
  // v must not be empty, since its size goes to Below. The reference points into v and is good
  // only while v stands unchanged.
  template <typename T>
  const T& Pick(const std::vector<T>& v) { return v[Below(static_cast<int>(v.size()))]; }

 private:
  uint64_t state_;
};

const std::vector<std::string> kWords = {
    "the", "a", "for", "and", "with", "of", "to", "in", "your", "new", "version", "release",
    "utility", "program", "archiver", "editor", "terminal", "game", "door", "nodelist", "packer",
    "viewer", "compiler", "mailer", "tosser", "offline", "reader", "BBS", "shareware", "freeware",
    "DOS", "OS/2", "Windows", "fast", "small", "full", "screen", "text", "file", "files", "manager",
    "tool", "tools", "source", "code", "included", "update", "patch", "fix", "bug", "fixes", "list",
    "lists", "message", "base", "netmail", "echomail", "FidoNet", "support", "users", "sysop",
    "sysops", "fossil", "driver", "modem", "protocol", "zmodem", "hydra", "janus", "transfer",
    "batch", "menu", "system", "disk", "cache", "memory", "resident", "TSR", "shell", "command",
    "line", "graphics", "sound", "music", "player", "adventure", "arcade", "strategy", "card",
    "puzzle", "chess", "database", "spreadsheet", "word", "processor", "font", "printer", "laser",
    "dot", "matrix", "virus", "scanner", "anti-virus", "backup", "restore", "compression", "ZIP",
    "ARJ", "LHA", "RAR", "self-extracting", "install", "setup", "configuration", "config", "easy",
    "powerful", "complete", "collection", "best", "latest", "beta", "test", "(beta)", "[new]",
    "registered", "unregistered", "demo", "trial", "docs", "documentation", "manual", "guide",
    "tutorial", "help", "hints", "cheats", "levels", "maps", "images", "pictures", "GIF", "JPEG",
    "animation", "clock", "calendar", "time", "date", "calculator", "finance", "home", "business",
    "school", "math", "science", "astronomy", "weather", "ham", "radio", "packet", "amateur",
    "network", "internet", "UUCP", "gateway", "point", "software", "echo", "area", "areas", "from",
    "by", "on", "all", "more", "than", "many", "options", "features", "support.", "works", "under",
};

const std::vector<std::string> kExtensions = {"ZIP", "ARJ", "LZH", "EXE", "COM", "TXT", "DOC", "GIF",
                                              "RAR", "ZOO", "PAK", "ARC"};

const std::vector<std::string> kSections = {"Archivers",  "Utilities", "Games",    "BBS Software",
                                            "Mailers",    "Nodelists", "Editors",  "Graphics",
                                            "Sound",      "Windows",   "OS/2",     "Programming",
                                            "Networking", "Ham Radio", "Education", "Text files",
                                            "Virus scanners", "Doors", "Comms",   "Business"};

const std::vector<std::string> kMagic = {"FILES", "NEWFILES", "NODELIST", "NODEDIFF", "ALLFILES",
                                         "ABOUT", "POINTLST", "FDN",      "INFO",     "HELP"};

// Two letters and the closing zero each. RareWord draws with a fixed Below(12), so the number of
// rows and that 12 must change together.
const char kSyllables[][3] = {"qu", "zo", "xa", "vy", "jo", "ka", "zy", "wu", "xi", "vo", "qo", "zu"};

// A made-up word that no other text of the collection holds.
std::string RareWord(Random& r) {
  std::string w;
  // Four draws make eight letters: "qu", "zo", "xa", "ka" become QUZOXAKA after the upper-casing
  // below.
  for (int i = 0; i < 4; ++i) w += kSyllables[r.Below(12)];
  for (char& c : w) c = static_cast<char>(c - 'a' + 'A');
  return w;
}

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// One record of a list: a byte holding the code, the value, then CR LF. A value with a line break
// in it would split the record in two.
std::string Line(int code, const std::string& value) {
  return std::string(1, static_cast<char>(code)) + value + "\r\n";
}

// Hexadecimal address as a file name: 1:234/5 gives 010EA005. It stays at eight characters while
// the zone is at most 255 and net and node at most 4095.
std::string ListName(int zone, int net, int node) {
  char name[16];
  std::snprintf(name, sizeof name, "%02X%03X%03X", zone, net, node);
  return name;
}

struct Term {
  std::string Kind, Text;
};

class Generator {
 public:
  Generator(uint64_t seed, double megabytes) : r_(seed), totalBytes_(megabytes * 1048576.0) {
    for (int i = 0; i < 256; ++i) {
      static const char* const kKinds[] = {"PROG", "WHAT", "KEY", "KEYWORD"};
      // The kinds take turns, so each of the four gets 64 terms. All are drawn before any list is
      // made, because FileEntry picks from them.
      rare_.push_back({kKinds[i % 4], RareWord(r_)});
    }
    // Counts about 95 bytes to a file entry: 64 MB gives some 706,000 entries. FileEntry uses this
    // estimate to space out the rare terms.
    expectedEntries_ = totalBytes_ / 95.0;
  }

  // The whole size goes into one list. Rare terms are planted here too, but no terms.txt is
  // written to name them.
  void WriteOneList(const fs::path& file) {
    std::ofstream(file, std::ios::binary) << MakeList(1, 234, 5, static_cast<std::size_t>(totalBytes_));
  }

  void Write(const fs::path& dir) {
    fs::create_directories(dir / "filelists");
    for (const char* sub : {"netmail", "netfiles", "outbound"}) fs::create_directories(dir / sub);
    WriteDataFiles(dir);
    // 241 lists for each 64 MB, rounded down: 64 MB gives 241 and 1 MB gives 3. The lower bound of
    // 1 keeps a tiny station from having no list.
    const int lists = std::max(1, static_cast<int>(totalBytes_ / 1048576.0 * 241.0 / 64.0));
    // A list's size is its weight's share of the sum, so all weights must be drawn before the
    // first list is written.
    std::vector<double> weights;
    double sum = 0;
    for (int i = 0; i < lists; ++i) {
      // A few large lists and many small ones, as in a real network.
      double w = 0.2 + static_cast<double>(r_.Below(1000)) / 1000.0;
      // An ordinary weight lies between 0.2 and 1.2; about one list in ten is made six times as
      // heavy.
      if (r_.Chance(0.1)) w *= 6;
      weights.push_back(w);
      sum += w;
    }
    for (int i = 0; i < lists; ++i) {
      // For i = 43 this is 2:101/22, file 02065016.asf. Each net holds 40 lists whose nodes lie 7
      // apart, and i / 160 is constant within a net, so no two lists share an address or overwrite
      // each other's file.
      int zone = 1 + (i % 4 == 3 ? 1 : 0), net = 100 + (i / 40), node = 1 + i % 40 * 7 + i / 160;
      std::string name = ListName(zone, net, node);
      std::ofstream out(dir / "filelists" / (name + ".asf"), std::ios::binary);
      out << MakeList(zone, net, node, static_cast<std::size_t>(totalBytes_ * weights[i] / sum));
    }
    std::ofstream terms(dir / "terms.txt", std::ios::binary);
    for (const Term& t : rare_) terms << "rare " << t.Kind << " " << t.Text << "\n";
    // Each of these stands in kWords in lower case. A word taken out of kWords must go from here
    // too, or it no longer fills replies.
    for (const char* w : {"UTILITY", "EDITOR", "GAME", "DOOR", "NODELIST", "VIEWER", "MAILER", "MANAGER",
                          "DRIVER", "PLAYER", "DATABASE", "BACKUP", "SCANNER", "CALENDAR", "NETWORK", "CLOCK"})
      terms << "common WHAT " << w << "\n";
  }

 private:
  // The directory names in the configuration must match those Write creates. They are relative, so
  // the station can be moved as a whole.
  void WriteDataFiles(const fs::path& dir) {
    std::ofstream(dir / "zandrlox.cfg", std::ios::binary)
        << "NODE 1:234/1\r\nAKA 2:270/1\r\nALIAS FILEFINDER\r\nNETMAIL netmail\r\nNETFILES netfiles\r\n"
           "FILELISTS filelists\r\nOUTPATH outbound\r\nMAILER BINKLEY\r\nORIGIN Benchmark Archive Server\r\n"
           "ZONE 1 North America\r\nZONE 2 Europe\r\n";
    std::ofstream(dir / "zandrlox.rte", std::ios::binary) << "NORM ALL\r\n";
    // Opening the file and writing nothing leaves it empty, whatever it held before.
    std::ofstream(dir / "zandrlox.reg", std::ios::binary);
    std::ofstream(dir / "zandrhlp.txt", std::ios::binary) << "Send PROG, WHAT, KEY or KEYWORD and a word.\r\n";
    std::ofstream(dir / "zandrreg.txt", std::ios::binary) << "Register with REGISTER.\r\n";
  }

  std::string Description() {
    std::string d;
    // 3 to 16 words, followed three times in ten by a version such as " v3.7"; the result is cut
    // at 255 characters.
    int words = 3 + r_.Below(14);
    for (int i = 0; i < words; ++i) {
      if (i) d += ' ';
      d += r_.Pick(kWords);
    }
    if (r_.Chance(0.3)) d += " v" + std::to_string(1 + r_.Below(9)) + "." + std::to_string(r_.Below(100));
    return d.substr(0, 255);
  }

  std::string FileName() {
    if (r_.Chance(0.15)) {  // a long name, as newer systems list them
      std::string n = r_.Pick(kWords) + "-" + r_.Pick(kWords) + "-" + std::to_string(r_.Below(100)) + ".tar.gz";
      // Some words hold characters that do not belong in a file name: "OS/2" becomes "OS_2" and
      // "(beta)" becomes "_beta_".
      for (char& c : n)
        if (c == ' ' || c == '/' || c == '(' || c == ')' || c == '[' || c == ']') c = '_';
      return n;
    }
    std::string stem = Upper(r_.Pick(kWords));
    std::string base;
    // Builds a DOS 8.3 name: at most five letters, then a number of up to three digits, which fits
    // in eight. "OS/2" keeps only OS and may give OS417.ZIP.
    for (char c : stem)
      if (c >= 'A' && c <= 'Z' && base.size() < 5) base += c;
    base += std::to_string(r_.Below(1000));
    return base.substr(0, 8) + "." + r_.Pick(kExtensions);
  }

  std::string Date() {
    static const int kYears[] = {88, 91, 93, 95, 96, 97, 98, 99, 0, 2, 5, 12, 20, 25};
    char d[8];
    // Two digits each for year, month and day, so 5, 3 and 9 give 050309. Days stop at 28 so that
    // the date exists in every month.
    std::snprintf(d, sizeof d, "%02d%02d%02d", kYears[r_.Below(14)], 1 + r_.Below(12), 1 + r_.Below(28));
    return d;
  }

  std::string FileEntry() {
    std::string name = FileName(), description = Description();
    // 768 plantings spread over the expected entries give each of the 256 terms about three,
    // whatever the size of the station. Below 768 expected entries, every entry carries one.
    if (r_.Chance(256 * 3 / expectedEntries_)) {
      const Term& t = r_.Pick(rare_);
      // A PROG term goes into the file name, as in QUZOXAKA57.ZIP; terms of the other kinds go
      // into the description.
      if (t.Kind == "PROG") name = t.Text + std::to_string(r_.Below(100)) + ".ZIP";
      else description = description.substr(0, 200) + " " + t.Text + " edition";
    }
    return Line(7, name) + Line(8, std::to_string(1000 + r_.Below(2000000))) + Line(9, Date()) +
           Line(10, description);
  }

  // Writes the header records first, then sections of file entries until the size is reached. A
  // size smaller than the header gives a list with no section at all.
  std::string MakeList(int zone, int net, int node, std::size_t bytes) {
    std::string name = r_.Pick(kWords) + "_" + r_.Pick(kWords) + "_BBS";
    std::string s = Line(1, r_.Chance(0.8) ? "D" : "O") + Line(2, "ZanList 1.20 file list of " + name) +
                    Line(3, std::to_string(zone) + ":" + std::to_string(net) + "/" + std::to_string(node));
    // Up to two more addresses, in the other zone than the list's own.
    for (int a = r_.Below(3); a > 0; --a)
      s += Line(13, std::to_string(zone == 1 ? 2 : 1) + ":" + std::to_string(200 + r_.Below(100)) + "/" +
                        std::to_string(1 + r_.Below(500)));
    char phone[16];
    std::snprintf(phone, sizeof phone, "%03d-%03d-%04d", 200 + r_.Below(700), r_.Below(1000), r_.Below(10000));
    s += Line(4, name) + Line(5, phone);
    for (int m = r_.Below(6); m > 0; --m) s += Line(11, r_.Pick(kMagic)) + Line(12, Description());
    while (s.size() < bytes) {
      s += Line(6, r_.Pick(kSections));
      // A section has 20 to 419 entries, but the size is tested before each one, so a list
      // overshoots its size by no more than its last record or entry.
      for (int files = 20 + r_.Below(400); files > 0 && s.size() < bytes; --files) s += FileEntry();
    }
    return s;
  }

  Random r_;
  double totalBytes_;
  double expectedEntries_ = 1;
  std::vector<Term> rare_;
};

}  // namespace

int main(int argc, char** argv) {
  const bool oneList = argc > 1 && std::string(argv[1]) == "--list";
  if (oneList) {
    // Drops the option, so that argv[1] is the path and argv[2] the size in both modes.
    ++argv;
    --argc;
  }
  if (argc < 3) {
    std::fprintf(stderr, "Usage: zlx-genstation [--list] DIR-OR-FILE MEGABYTES [SEED]\n");
    return 2;
  }
  uint64_t seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1993;
  // A size that is not a number reads as 0, which gives one list with a header and no entries.
  Generator generator(seed, std::atof(argv[2]));
  if (oneList) generator.WriteOneList(argv[1]);
  else generator.Write(argv[1]);
  return 0;
}
