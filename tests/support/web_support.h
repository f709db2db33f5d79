// Test helpers for the web catalogue: running zanderlox-web as a sysop does,
// and Debian's headless Chromium reading a page of the written site.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "support/station.h"
#include "support/program_runner.h"

namespace zlx::test {

// Runs the built zanderlox-web with the station as its working directory.
ProgramRun RunWebProgram(const TempDir& station, const std::vector<std::string>& args);

// The browser, when one is installed; empty otherwise.
std::string ChromiumPath();

// The DOM of a page once its scripts have settled (at most 20 s of the page's
// own time, 90 s of ours), as headless Chromium serialises it; empty when
// the browser failed. Nothing but the file is loaded: no other host is asked.
// extra goes to the browser before the URL (say, a window size).
std::string DumpDom(const std::string& url, const std::vector<std::string>& extra = {});

// The text of every element whose start tag holds `marker` (say, class="name"),
// up to its matching close tag, with inner tags dropped and HTML references
// read; in document order.
std::vector<std::string> TextsOf(const std::string& dom, const std::string& marker, const std::string& tag);

// A gzip file of one or more members, inflated whole; nothing when it is
// not one.
std::optional<std::string> Gunzip(const std::string& gz);

// HTML references (&amp; &lt; &gt; &quot; &#39; &nbsp;) read back to text.
std::string Unescape(const std::string& html);

}  // namespace zlx::test
