// Raw deflate (no zlib header) of the search index's pieces, each a whole
// stream, by a deflater set up once and used again.
#pragma once

#include <memory>
#include <string_view>

namespace zlx::web {

// A deflater's state and the room for its output, set up once and used for
// one piece at a time.
class RawDeflater {
 public:
  RawDeflater();
  ~RawDeflater();
  RawDeflater(const RawDeflater&) = delete;
  RawDeflater& operator=(const RawDeflater&) = delete;
  // bytes as one complete raw deflate stream, valid until the next call.
  // Throws std::bad_alloc where the output cannot be made.
  std::string_view Deflate(std::string_view bytes);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zlx::web
