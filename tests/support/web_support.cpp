// Running zanderlox-web and headless Chromium for the web tests.
#include "support/web_support.h"

#include <unistd.h>

#include <cstdio>

#include <algorithm>

#include <libdeflate.h>

namespace zlx::test {

// Starts the programs the web tests need and reads back what they produce. RunWebProgram and
// DumpDom both end in RunCommand with standard error discarded and no limit on open files, the
// first inside the station, the second in the current directory. The text DumpDom returns suits
// TextsOf, which cuts out elements, drops their inner tags and hands the rest to Unescape. Gunzip
// stands apart from these, and no function keeps state between calls.
ProgramRun RunWebProgram(const TempDir& station, const std::vector<std::string>& args) {
  std::vector<std::string> command{ZLX_WEB_BINARY};
  command.insert(command.end(), args.begin(), args.end());
  return RunCommand(command, station.Path(), 0, true);
}

std::string ChromiumPath() {
  for (const char* path : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
    if (access(path, X_OK) == 0) return path;
  return "";
}

std::string DumpDom(const std::string& url, const std::vector<std::string>& extra) {
  const std::string browser = ChromiumPath();
  if (browser.empty()) return "";
  // Each call gets an empty browser profile, so nothing stored by one page reaches the next. It
  // has to live until RunCommand returns, since its destructor removes the directory.
  TempDir profile;
  // When the 90 seconds run out, timeout exits with 124, and the check of Code below turns that
  // into an empty result.
  std::vector<std::string> command{"/usr/bin/timeout", "90", browser, "--headless", "--disable-gpu",
                                   "--disable-quic", "--no-first-run", "--disable-background-networking",
                                   "--disable-component-update", "--disable-sync",
                                   "--user-data-dir=" + profile.Path(), "--virtual-time-budget=20000",
                                   "--dump-dom"};
  // Chromium refuses to start as root while its sandbox is on.
  if (geteuid() == 0) command.push_back("--no-sandbox");
  command.insert(command.end(), extra.begin(), extra.end());
  command.push_back(url);
  ProgramRun r = RunCommand(command, "", 0, true);
  return r.Code == 0 ? r.Output : "";
}

std::optional<std::string> Gunzip(const std::string& gz) {
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  std::string out;
  std::size_t at = 0;
  // Empty input never enters the loop and so comes out as nullopt, not as an empty text.
  bool sound = !gz.empty();
  while (sound && at < gz.size()) {
    // A member's size is in its trailer: room for it, read from the end of
    // the member before (gzip keeps it modulo 2^32, plenty for a test).
    std::string room(std::max<std::size_t>(gz.size() * 16, 1 << 16), '\0');
    std::size_t in = 0, got = 0;
    // The call reports the bytes a member took (in) and gave (got), so the next pass starts at the
    // following member. Trailing bytes that are no gzip member, or a member that outgrows room,
    // make the whole result nullopt.
    sound = libdeflate_gzip_decompress_ex(d, gz.data() + at, gz.size() - at, room.data(), room.size(), &in, &got) ==
            LIBDEFLATE_SUCCESS;
    out.append(room, 0, got);
    at += in;
  }
  libdeflate_free_decompressor(d);
  if (!sound) return std::nullopt;
  return out;
}

std::string Unescape(const std::string& html) {
  static const struct {
    const char* ref;
    const char* text;
  } kRefs[] = {{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&nbsp;", "\xC2\xA0"}, {"&amp;", "&"}};
  std::string out;
  // One pass over the input, never over the output: &amp;lt; becomes &lt; and stays that way. An &
  // that begins no listed reference is copied unchanged.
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
    // References are read only after the tags are dropped; the other way round, an escaped
    // &lt;b&gt; in the text would be taken for a tag and lost.
    texts.push_back(Unescape(inner));
  }
  return texts;
}

}  // namespace zlx::test
