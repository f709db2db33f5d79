// The search index's deflate by ISA-L's igzip: on the lists twice as fast as
// libdeflate's fastest level, for an index a few hundredths larger.
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include <isa-l/igzip_lib.h>

#include "web/raw_deflate.h"

namespace zlx::web {

namespace {

// igzip's level 1 with its small history buffer. On the records of a
// station of 64 MB of lists, one core: 0.145 s for 0.364 of the records,
// against 0.26 s for 0.345 with libdeflate's fastest level, the index then
// 0.45 of the lists instead of 0.42. The larger buffers of level 1 gave
// 0.141 s for 0.367-0.370, levels 0, 2 and 3 0.13, 0.15 and 0.20 s for
// 0.401, 0.361 and 0.355.
constexpr uint32_t kDeflateLevel = 1;
constexpr std::size_t kLevelBufferBytes = ISAL_DEF_LVL1_SMALL;

// At most the bytes themselves in stored blocks of 64 KB, each with a
// header of 5 bytes, and a block header for the codes.
std::size_t DeflateBound(std::size_t bytes) { return bytes + 5 * (bytes / 65535 + 1) + ISAL_DEF_MAX_HDR_SIZE + 64; }

}  // namespace

struct RawDeflater::State {
  isal_zstream Stream;
  std::vector<uint8_t> LevelBuffer = std::vector<uint8_t>(kLevelBufferBytes);
  std::string Out;
};

RawDeflater::RawDeflater() : state_(std::make_unique<State>()) {}
RawDeflater::~RawDeflater() = default;

std::string_view RawDeflater::Deflate(std::string_view bytes) {
  // igzip counts in 32 bits, room for the output too; records of 2 GB are a
  // list the run cannot hold beside its page and JSON anyway.
  if (bytes.size() > UINT32_MAX / 2) throw std::bad_alloc();
  const std::size_t bound = DeflateBound(bytes.size());
  if (state_->Out.size() < bound) state_->Out.resize(bound);
  isal_zstream& z = state_->Stream;
  isal_deflate_stateless_init(&z);
  z.level = kDeflateLevel;
  z.level_buf = state_->LevelBuffer.data();
  z.level_buf_size = static_cast<uint32_t>(state_->LevelBuffer.size());
  z.gzip_flag = IGZIP_DEFLATE;
  z.flush = NO_FLUSH;
  z.end_of_stream = 1;
  z.next_in = reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uint32_t>(bytes.size());
  z.next_out = reinterpret_cast<uint8_t*>(state_->Out.data());
  z.avail_out = static_cast<uint32_t>(state_->Out.size());
  if (isal_deflate_stateless(&z) != COMP_OK) throw std::bad_alloc();  // the bound is always enough
  return std::string_view(state_->Out.data(), z.total_out);
}

}  // namespace zlx::web
