// Results of the search commands. Hits are gathered per command in a buffer
// and appended to its result file when the buffer fills, so open files and
// memory stay bounded however many commands a request holds. A result that
// never filled its buffer can go to the reply from memory: under a
// ResultHold it is never written to disk at all.
#include "service/search/results.h"

#include <algorithm>
#include <map>
#include <utility>

#include "core/text.h"
#include "service/search/rules.h"

namespace zlx {

namespace {

// All buffers together are written out once they hold this much; each
// command's share of it (never less than the floor) fills its own buffer.
// It is also all that a hold keeps for the reply: the whole run stays well
// within 16 MB whatever a request asks for (a request of thousands of
// commands with long terms takes most of that for itself), so the results
// of a request with very many hits still go through their result files.
constexpr std::size_t kTotalBufferLimit = 1 << 20;
constexpr std::size_t kEntryBufferFloor = 4096;

// A hit's values come from a member's list: they are appended with their
// control bytes cleaned, once, here, so that the reply copies the result
// lines as they are.
void AppendPadded(std::string& out, std::string_view text, std::size_t width) {
  AppendClean(out, text);
  if (text.size() < width) out.append(width - text.size(), ' ');
}

void AppendRightAligned(std::string& out, std::string_view text, std::size_t width) {
  if (text.size() < width) out.append(width - text.size(), ' ');
  AppendClean(out, text);
}

// yymmdd as yy/mm/dd, appended.
void AppendListDate(std::string& out, std::string_view date) {
  auto piece = [&](std::size_t from) { return from < date.size() ? date.substr(from, 2) : std::string_view(); };
  AppendClean(out, piece(0));
  out += '/';
  AppendClean(out, piece(2));
  out += '/';
  AppendClean(out, piece(4));
}

// Calls hit(i) for each command i of the group that the item hits: PROG on
// the name, WHAT on the description, KEY on either, KEYWORD by its test.
template <typename Hit>
void ForEachCommandHit(const TermGroup& g, bool inName, bool inDescription, bool wordMatch, Hit hit) {
  if (inName)
    for (std::size_t i : g.Prog) hit(i);
  if (inDescription)
    for (std::size_t i : g.What) hit(i);
  if (inName || inDescription)
    for (std::size_t i : g.Key) hit(i);
  if (wordMatch)
    for (std::size_t i : g.Keyword) hit(i);
}

}  // namespace

std::string NoMatchResult(std::string_view heading) {
  std::string text(heading);
  text += "\r\n\r\nNo matches found.\r\n";
  return text;
}

SearchResults::SearchResults(Run& run, const std::vector<SearchEntry>& entries, ResultHold* hold)
    : run_(run), hold_(hold), wanted_(entries.size()) {
  const std::size_t n = entries.size();
  if (hold_ && hold_->linesCarried_) {
    bounded_ = true;
    carried_ = *hold_->linesCarried_;
    lineTree_.assign(n + 1, 0);
    firstDead_ = n + 1;
    AddLines(0, 0);  // a reply with no room left reaches no command
  }
  entryLimit_ = std::max(kEntryBufferFloor, kTotalBufferLimit / std::max<std::size_t>(n, 1));
  std::map<std::string, std::size_t> groupOf;
  states_.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const SearchEntry& e = entries[i];
    states_[i].Path = ResultFileName(static_cast<int>(n - i));
    states_[i].Heading = ResultHeading(e);
    auto [it, added] = groupOf.emplace(e.Term, groups_.size());
    if (added) groups_.push_back(TermGroup{e.Term, {}, {}, {}, {}});
    TermGroup& g = groups_[it->second];
    switch (e.Kind) {
      case SearchKind::Prog: g.Prog.push_back(i); break;
      case SearchKind::What: g.What.push_back(i); break;
      case SearchKind::Key: g.Key.push_back(i); break;
      case SearchKind::Keyword: g.Keyword.push_back(i); break;
    }
  }
}

long SearchResults::StartList(std::string nodeHeading) {
  ++list_;
  nodeHeading_ = std::move(nodeHeading);
  return ++section_;
}

void SearchResults::GroupHits(const TermGroup& g, bool inName, bool inDescription, bool wordMatch,
                              const ListItem& item) {
  ForEachCommandHit(g, inName, inDescription, wordMatch, [&](std::size_t i) { WriteHit(i, item); });
}

SearchResults::~SearchResults() {
  if (finished_) return;
  for (ResultState& s : states_) {
    if (!s.Created) continue;
    try {
      run_.disk.Remove(s.Path);
    } catch (const DosError&) {
      // The next run removes what is left.
    }
  }
}

// The lines kept for the commands before command, in message order.
std::size_t SearchResults::LinesBefore(std::size_t command) const {
  std::size_t sum = 0;
  for (std::size_t i = command; i > 0; i -= i & (~i + 1)) sum += lineTree_[i];
  return sum;
}

// Adds lines to those of command; every command from the first whose
// earlier lines fill the reply on is then past its cut and dropped.
void SearchResults::AddLines(std::size_t command, std::size_t lines) {
  const std::size_t n = states_.size();
  for (std::size_t i = command + 1; i <= n; i += i & (~i + 1)) lineTree_[i] += lines;
  const std::size_t before = firstDead_;
  while (firstDead_ > 0 && firstDead_ - 1 >= command && LinesBefore(firstDead_ - 1) >= carried_) --firstDead_;
  for (std::size_t i = firstDead_; i < std::min(before, n); ++i) Drop(i);
  for (std::size_t i = firstDead_ > 0 ? firstDead_ - 1 : 0; i < std::min(before, n + 1) && i < n; ++i)
    wanted_.done_[i].store(true, std::memory_order_relaxed);
  if (firstDead_ <= 1) wanted_.satisfied_.store(true, std::memory_order_relaxed);
}

// The lines of command from byte from of its pending text on have just been
// added: what lies past the reply's cut goes again, up to the line end of
// the last line the reply takes, and the lines that stay are counted.
void SearchResults::Kept(std::size_t command, std::size_t from) {
  if (!bounded_) return;
  ResultState& s = states_[command];
  const std::size_t room = carried_ - LinesBefore(command + 1);
  std::size_t lines = 0, at = from;
  for (; at < s.Pending.size(); ++at) {
    if (s.Pending[at] != '\r') continue;
    if (++lines < room) continue;
    ++at;
    if (at < s.Pending.size() && s.Pending[at] == '\n') ++at;
    pending_ -= s.Pending.size() - at;
    s.Pending.resize(at);
    break;
  }
  AddLines(command, lines);
}

// No line of the command is reached before the reply is cut.
void SearchResults::Drop(std::size_t command) {
  ResultState& s = states_[command];
  s.Dropped = true;
  s.ResultOpen = false;
  pending_ -= s.Pending.size();
  std::string().swap(s.Pending);
  if (s.Created) run_.disk.Remove(s.Path);
  s.Created = false;
}

void HitLines::Append(std::string& out, long list, const std::string& nodeHeading, const ListItem& item) {
  if (NodeHeadingList != list) {
    NodeHeadingList = list;
    out += "\r\n";
    out += nodeHeading;
    out += "\r\n";
  }
  if (SectionHeadingSection != item.Section) {
    SectionHeadingSection = item.Section;
    out += "\r\n-+- File Section: ";
    if (item.Magic) out += "\"Magic\" filenames";
    else AppendClean(out, item.SectionName);
    out += "\r\n";
  }
  if (item.Magic) {
    AppendPadded(out, item.Name, 15);
    AppendClean(out, item.Description);
    out += "\r\n";
  } else {
    AppendPadded(out, item.Name, 30);
    AppendListDate(out, item.Date);
    AppendRightAligned(out, item.Length, 10);
    out += "\r\n     ";
    AppendClean(out, item.Description);
    out += "\r\n";
  }
}

void SearchResults::OpenResult(ResultState& s) {
  if (s.ResultOpen) return;
  s.ResultOpen = true;
  s.Created = false;
  s.Pending += s.Heading;
  s.Pending += "\r\n";
  pending_ += s.Heading.size() + 2;
}

void SearchResults::WriteHit(std::size_t command, const ListItem& item) {
  if (!Takes(command)) return;
  ResultState& s = states_[command];
  const std::size_t from = s.Pending.size();
  OpenResult(s);
  const std::size_t before = s.Pending.size();
  s.Lines.Append(s.Pending, list_, nodeHeading_, item);
  pending_ += s.Pending.size() - before;
  Kept(command, from);
  if (!s.Dropped) Written(s);
}

void SearchResults::Append(const HitPiece& piece) {
  std::size_t from = 0;
  for (const auto& [command, end] : piece.Segments) {
    const std::size_t start = std::exchange(from, end);
    if (!Takes(command)) continue;
    ResultState& s = states_.at(command);
    const std::size_t at = s.Pending.size();
    OpenResult(s);
    s.Pending.append(piece.Text, start, end - start);
    pending_ += end - start;
    Kept(command, at);
    if (!s.Dropped) Written(s);
  }
}

ListHits::ListHits(const std::vector<TermGroup>& groups, std::size_t commands, std::size_t bytes,
                   std::function<void()> full, const WantedCommands* wanted)
    : groups_(groups), lines_(commands), text_(commands), bound_(bytes), full_(std::move(full)), wanted_(wanted) {}

long ListHits::StartList(std::string nodeHeading) {
  ++list_;
  nodeHeading_ = std::move(nodeHeading);
  return ++section_;
}

void ListHits::GroupHits(const TermGroup& g, bool inName, bool inDescription, bool wordMatch, const ListItem& item) {
  ForEachCommandHit(g, inName, inDescription, wordMatch, [&](std::size_t i) { Add(i, item); });
  if (bytes_ >= bound_) full_();
}

void ListHits::Add(std::size_t command, const ListItem& item) {
  if (wanted_ && !wanted_->Wants(command)) return;
  std::string& out = text_[command];
  const std::size_t before = out.size();
  if (before == 0) holding_.push_back(command);
  lines_[command].Append(out, list_, nodeHeading_, item);
  bytes_ += out.size() - before;
}

void ListHits::TakeInto(HitPiece& piece) {
  for (std::size_t command : holding_) {
    piece.Text += text_[command];
    piece.Segments.emplace_back(command, piece.Text.size());
    text_[command].clear();
  }
  holding_.clear();
  bytes_ = 0;
}

void SearchResults::Written(ResultState& s) {
  if (s.Pending.size() >= entryLimit_) Flush(s);
  if (pending_ >= kTotalBufferLimit)
    for (ResultState& other : states_) Flush(other);
}

void SearchResults::Finish() {
  std::vector<ResultHold::Result> held(hold_ ? states_.size() : 0);
  for (std::size_t i = 0; i < states_.size(); ++i) {
    ResultState& s = states_[i];
    if (s.ResultOpen || s.Dropped) continue;
    if (hold_) {
      // The heading moves over; the text is made when the reply takes it.
      held[i].Held = std::move(s.Heading);
      held[i].NoMatch = true;
      continue;
    }
    OutFile out(run_.disk, s.Path);
    out.Write(NoMatchResult(s.Heading));
    out.Close();
  }
  for (std::size_t i = 0; i < states_.size(); ++i) {
    ResultState& s = states_[i];
    if (!s.ResultOpen) continue;
    s.ResultOpen = false;
    if (hold_ && !s.Created) {
      held[i].Held = std::move(s.Pending);
      continue;
    }
    Flush(s);
    if (hold_) held[i].Spilled = true;
  }
  if (hold_) hold_->results_ = std::move(held);
  finished_ = true;
}

// The first write creates the file, replacing one left from an earlier run.
void SearchResults::Flush(ResultState& s) {
  if (s.Pending.empty()) return;
  // Straight from the buffer: a result that outgrew it is tens of megabytes.
  std::unique_ptr<WriteHandle> out = run_.disk.OpenWrite(s.Path, s.Created);
  s.Created = true;
  out->Write(s.Pending.data(), s.Pending.size());
  out->Close();
  pending_ -= s.Pending.size();
  std::string().swap(s.Pending);
}

}  // namespace zlx
