// Running zanderlox-web and headless Chromium for the web tests.
#include "support/web_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace zlx::test {

namespace {

// Runs argv with the given working directory, collecting its standard output
// (standard error goes nowhere).
ProgramRun RunCollecting(const std::vector<std::string>& command, const std::string& dir) {
  ProgramRun r;
  int out[2];
  if (pipe(out) != 0) return r;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    if (FILE* null = std::freopen("/dev/null", "w", stderr)) (void)null;
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
    std::vector<char*> argv;
    for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  char buffer[65536];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) r.Output.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return r;
  r.Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.Lines = BodyLines(r.Output);
  return r;
}

}  // namespace

ProgramRun RunWebProgram(const TempDir& station, const std::vector<std::string>& args) {
  std::vector<std::string> command{ZLX_WEB_BINARY};
  command.insert(command.end(), args.begin(), args.end());
  return RunCollecting(command, station.Path());
}

std::string ChromiumPath() {
  for (const char* path : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
    if (access(path, X_OK) == 0) return path;
  return "";
}

std::string DumpDom(const std::string& url) {
  const std::string browser = ChromiumPath();
  if (browser.empty()) return "";
  TempDir profile;
  std::vector<std::string> command{"/usr/bin/timeout", "90", browser, "--headless", "--disable-gpu",
                                   "--disable-quic", "--no-first-run", "--disable-background-networking",
                                   "--disable-component-update", "--disable-sync",
                                   "--user-data-dir=" + profile.Path(), "--virtual-time-budget=20000",
                                   "--dump-dom"};
  if (geteuid() == 0) command.push_back("--no-sandbox");
  command.push_back(url);
  ProgramRun r = RunCollecting(command, "");
  return r.Code == 0 ? r.Output : "";
}

std::string Unescape(const std::string& html) {
  static const struct {
    const char* ref;
    const char* text;
  } kRefs[] = {{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&nbsp;", "\xC2\xA0"}, {"&amp;", "&"}};
  std::string out;
  for (std::size_t i = 0; i < html.size();) {
    bool replaced = false;
    if (html[i] == '&') {
      for (const auto& r : kRefs) {
        const std::string ref = r.ref;
        if (html.compare(i, ref.size(), ref) == 0) {
          out += r.text;
          i += ref.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += html[i++];
  }
  return out;
}

std::vector<std::string> TextsOf(const std::string& dom, const std::string& marker, const std::string& tag) {
  std::vector<std::string> texts;
  const std::string open = "<" + tag, close = "</" + tag + ">";
  for (std::size_t at = dom.find(open); at != std::string::npos; at = dom.find(open, at + 1)) {
    const std::size_t headEnd = dom.find('>', at);
    if (headEnd == std::string::npos) break;
    if (dom.substr(at, headEnd - at).find(marker) == std::string::npos) continue;
    const std::size_t end = dom.find(close, headEnd);
    if (end == std::string::npos) break;
    std::string inner, html = dom.substr(headEnd + 1, end - headEnd - 1);
    bool inTag = false;
    for (char c : html) {
      if (c == '<') inTag = true;
      else if (c == '>') inTag = false;
      else if (!inTag) inner += c;
    }
    texts.push_back(Unescape(inner));
  }
  return texts;
}

}  // namespace zlx::test
