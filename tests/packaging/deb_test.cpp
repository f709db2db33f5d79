// The Debian package, built from this build's install rules: what it holds,
// what lintian says of it, its systemd units, and the installed programs run
// over a copy of the installed example station.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include <gtest/gtest.h>

#include "support/message_files.h"
#include "support/temp_dir.h"

namespace zlx::test {
namespace {

namespace fs = std::filesystem;

struct Command {
  int Exit = -1;
  std::string Output;  // standard output and standard error
};

Command Shell(const std::string& line) {
  Command c;
  FILE* p = popen((line + " 2>&1").c_str(), "r");
  if (p == nullptr) return c;
  char buf[4096];
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) c.Output.append(buf, n);
  int status = pclose(p);
  c.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return c;
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

bool Installed(const std::string& tool) { return Shell("command -v " + tool).Exit == 0; }

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// key=value lines of a unit or environment file, by key (comments and
// section headers left out; a key given twice keeps the last value).
std::map<std::string, std::string> Keys(const std::string& path) {
  std::map<std::string, std::string> keys;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#' || line[0] == '[') continue;
    std::size_t eq = line.find('=');
    if (eq != std::string::npos) keys[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return keys;
}

// The package is built once, from this very build, and unpacked with dpkg -x.
class PackageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!Installed("dpkg-deb") || !Installed("dpkg-shlibdeps")) {
      skip_ = "dpkg-dev is not installed (make test installs it)";
      return;
    }
    dir_ = std::make_unique<TempDir>();
    Command built = Shell("sh " + Quote(std::string(ZLX_SOURCE_DIR) + "/packaging/build-deb.sh") + " " +
                          Quote(ZLX_BUILD_DIR) + " " + Quote(dir_->Path()));
    build_ = built.Output;
    if (built.Exit != 0) return;
    deb_ = Trimmed(built.Output);
    root_ = *dir_ / "root";
    Command unpacked = Shell("dpkg -x " + Quote(deb_) + " " + Quote(root_));
    if (unpacked.Exit != 0) build_ += unpacked.Output, deb_.clear();
  }
  static void TearDownTestSuite() { dir_.reset(); }

  void SetUp() override {
    if (!skip_.empty()) GTEST_SKIP() << skip_;
    ASSERT_FALSE(deb_.empty()) << "the package was not built:\n" << build_;
  }

  static std::string Root(const std::string& path) { return root_ + path; }

  static inline std::unique_ptr<TempDir> dir_;
  static inline std::string skip_, build_, deb_, root_;
};

TEST_F(PackageTest, IsNamedAndDescribedAsDebianWants) {
  std::string version = Trimmed(Shell(Quote(ZLX_BINARY) + " --version").Output).substr(10);
  std::string arch = Trimmed(Shell("dpkg --print-architecture").Output);
  std::string name = fs::path(deb_).filename().string();
  EXPECT_EQ(name.rfind("zanderlox_" + version + "-", 0), 0u) << name;
  EXPECT_EQ(name.substr(name.size() - arch.size() - 5), "_" + arch + ".deb") << name;

  struct Field {
    const char* Name;
    std::string Holds;
  };
  const Field fields[] = {{"Package", "zanderlox"}, {"Architecture", arch}, {"Section", "net"},
                          {"Priority", "optional"}, {"Maintainer", "@"},    {"Depends", "libc6 (>= "},
                          {"Description", "netmail archive server"}};
  for (const Field& f : fields) {
    std::string value = Trimmed(Shell("dpkg-deb -f " + Quote(deb_) + " " + f.Name).Output);
    EXPECT_NE(value.find(f.Holds), std::string::npos) << f.Name << ": " << value;
  }
  // The defaults file is the sysop's: kept over upgrades.
  EXPECT_EQ(Shell("dpkg-deb -I " + Quote(deb_) + " conffiles").Output, "/etc/default/zanderlox\n");
}

// Every program of the build is in the package, runs, and has its manual page.
TEST_F(PackageTest, HoldsEveryProgramOfTheBuild) {
  const std::vector<std::string> programs = Words(ZLX_PROGRAMS);
  ASSERT_FALSE(programs.empty());
  for (const std::string& p : programs) {
    SCOPED_TRACE(p);
    std::string bin = Root("/usr/bin/" + p);
    ASSERT_EQ(access(bin.c_str(), X_OK), 0) << bin;
    EXPECT_EQ(Shell(Quote(bin) + " --help").Exit, 0);
    EXPECT_TRUE(fs::exists(Root("/usr/share/man/man1/" + p + ".1.gz")));
    // Stripped: no symbol table left.
    EXPECT_EQ(Shell("readelf -S " + Quote(bin) + " | grep -c '\\.symtab'").Output, "0\n");
  }
  for (const char* f : {"/usr/share/man/man5/zanderlox.cfg.5.gz", "/usr/share/doc/zanderlox/copyright",
                        "/usr/share/doc/zanderlox/changelog.Debian.gz",
                        "/usr/share/doc/zanderlox/examples/station/zandrlox.cfg", "/usr/lib/zanderlox/zanderlox-run"})
    EXPECT_TRUE(fs::exists(Root(f))) << f;
}

TEST_F(PackageTest, LintianFindsNoError) {
  if (!Installed("lintian")) GTEST_SKIP() << "lintian is not installed (make test installs it)";
  Command l = Shell("lintian " + Quote(deb_));
  std::cout << "lintian:\n" << l.Output;
  std::istringstream in(l.Output);
  for (std::string line; std::getline(in, line);) EXPECT_NE(line.rfind("E: ", 0), 0u) << line;
  EXPECT_EQ(l.Exit, 0);
}

TEST_F(PackageTest, SystemdUnitsRunTheStationOfOnePlaceAsAnotherUser) {
  const std::string units = Root("/usr/lib/systemd/system/");
  auto service = Keys(units + "zanderlox.service");
  auto timer = Keys(units + "zanderlox.timer");
  EXPECT_EQ(service["Type"], "oneshot");
  for (const char* key : {"User", "Group"}) {
    EXPECT_FALSE(service[key].empty()) << key;
    EXPECT_NE(service[key], "root") << key;
  }
  EXPECT_EQ(service["EnvironmentFile"], "/etc/default/zanderlox");
  EXPECT_EQ(Keys(Root("/etc/default/zanderlox"))["ZANDERLOX_STATION"].rfind('/', 0), 0u);
  EXPECT_EQ(access(Root(service["ExecStart"]).c_str(), X_OK), 0) << service["ExecStart"];
  // Errorlevels 1 and 2 are completed runs as 0 is, and 7 (another run
  // holds the station) leaves no failed unit either.
  auto success = Words(service["SuccessExitStatus"]);
  for (const char* code : {"1", "2", "7"})
    EXPECT_NE(std::find(success.begin(), success.end(), code), success.end()) << code;
  // A hung run is stopped before the next is due (a oneshot service starts
  // until its program ends), and neither memory nor one file grows without bound.
  for (const char* key : {"TimeoutStartSec", "MemoryMax", "LimitFSIZE", "ReadWritePaths"})
    EXPECT_FALSE(service[key].empty()) << key;
  EXPECT_EQ(service["ProtectSystem"], "strict");
  EXPECT_EQ(timer["Unit"], "zanderlox.service");
  EXPECT_EQ(timer["WantedBy"], "timers.target");
  // Installed, not enabled: no links under /etc/systemd and no maintainer scripts.
  EXPECT_FALSE(fs::exists(Root("/etc/systemd")));
  EXPECT_EQ(Shell("dpkg-deb -I " + Quote(deb_) + " postinst").Exit, 2);

  if (!Installed("systemd-analyze"))
    GTEST_SKIP() << "systemd-analyze is not installed; the keys alone were checked, not the units' syntax nor the "
                    "service's sandbox";
  // verify wants the command where it will be; here it is under the scratch root.
  TempDir copy;
  std::string text;
  std::ifstream in(units + "zanderlox.service");
  for (std::string line; std::getline(in, line);)
    text += (line.rfind("ExecStart=", 0) == 0 ? "ExecStart=" + Root(service["ExecStart"]) : line) + "\n";
  copy.Write("zanderlox.service", text);
  fs::copy_file(units + "zanderlox.timer", copy / "zanderlox.timer");
  Command v = Shell("systemd-analyze verify --man=no " + Quote(copy / "zanderlox.service") + " " +
                    Quote(copy / "zanderlox.timer"));
  EXPECT_EQ(v.Exit, 0) << v.Output;
  EXPECT_EQ(v.Output, "");
  // The sandbox rated as systemd rates it: an exposure of 5.0 at the most
  // (the threshold counts tenths); the unit as shipped rated 8.9.
  Command security = Shell("systemd-analyze security --offline=true --threshold=50 " + Quote(copy / "zanderlox.service"));
  EXPECT_EQ(security.Exit, 0) << security.Output;
}

// The installed programs over a copy of the installed example station: the
// check passes, a request written with the installed message tool is
// answered by the installed run script, and its exit code is passed on.
TEST_F(PackageTest, InstalledServerAnswersARequestOnTheInstalledExampleStation) {
  TempDir scratch;
  fs::copy(Root("/usr/share/doc/zanderlox/examples/station"), scratch / "station", fs::copy_options::recursive);
  const std::string station = scratch / "station";
  const std::string bin = Root("/usr/bin/");

  Command check = Shell("cd " + Quote(station) + " && " + Quote(bin + "zanderlox") + " --check");
  EXPECT_EQ(check.Exit, 0) << check.Output;
  EXPECT_NE(check.Output.find("Check passed: a run would start.\r\n"), std::string::npos) << check.Output;

  Command wrote = Shell("cd " + Quote(station) + " && printf 'PROG ZIP\\n' | " + Quote(bin + "zanderlox-msg") +
                        " write netmail --from 'Joe User' --from-addr 1:234/40 --to-addr 1:234/1 --subject test");
  ASSERT_EQ(wrote.Exit, 0) << wrote.Output;

  Command run = Shell("cd / && ZANDERLOX=" + Quote(bin + "zanderlox") + " ZANDERLOX_STATION=" + Quote(station) +
                      " " + Quote(Root("/usr/lib/zanderlox/zanderlox-run")));
  EXPECT_EQ(run.Exit, 2) << run.Output;
  EXPECT_EQ(run.Output, "");
  bool replied = false;
  for (const auto& e : fs::directory_iterator(station + "/netmail")) {
    if (e.path().extension() != ".msg") continue;
    StoredMessage m = LoadMessage(scratch, "station/netmail/" + e.path().filename().string());
    replied = replied || (m.Subject() == "Inquiry results." && m.To() == "Joe User");
  }
  EXPECT_TRUE(replied);
  EXPECT_NE(scratch.Read("station/zanderlox-console.log").find("Exiting with errorlevel 2"), std::string::npos);
}

}  // namespace
}  // namespace zlx::test
