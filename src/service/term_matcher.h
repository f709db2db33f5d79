// Finds every occurrence of a set of terms in raw bytes at once, ignoring the
// case of ASCII letters, with one pass over the bytes however many terms.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace zlx {

class TermMatcher {
 public:
  // Term i is reported as i. Empty terms are not looked for.
  explicit TermMatcher(const std::vector<std::string>& terms);
  ~TermMatcher();
  TermMatcher(const TermMatcher&) = delete;
  TermMatcher& operator=(const TermMatcher&) = delete;

  // False when the matcher could not be built (the library refused the
  // terms or ran out of memory); nothing is then found.
  bool Ready() const { return ready_; }

  // Calls sink.Found(term, end) for every occurrence, in order of its end
  // offset (one past its last byte). An exception thrown by the sink ends the
  // scan and is passed on.
  template <typename Sink>
  void Scan(const char* data, std::size_t size, Sink& sink) {
    ScanWith(data, size, &sink, [](void* s, unsigned term, unsigned long long end) {
      static_cast<Sink*>(s)->Found(term, static_cast<std::size_t>(end));
    });
  }

 private:
  using Callback = void (*)(void*, unsigned, unsigned long long);
  void ScanWith(const char* data, std::size_t size, void* sink, Callback callback);
  struct Engine;
  std::unique_ptr<Engine> engine_;
  bool ready_ = false;
};

}  // namespace zlx
