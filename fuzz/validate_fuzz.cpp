// Fuzz target: the block check of a file list, whole and in pieces side by
// side, against the line-by-line check on any bytes; a difference in a
// message, the verdict or the AKAs aborts.
// Input: a byte b (the block is 516 + b * 8 bytes; the vector loops used are
// the narrowest for b / 2 % 3 == 0, the next for 1 and the widest for 2, at
// most what the processor has), then the list.
#include <cstdint>
#include <cstdlib>

#include "core/vectors.h"
#include "filelists/block_validate.h"
#include "fuzz_station.h"
#include "reference/plain_validate.h"

namespace {

std::vector<std::string> AkaTexts(const zlx::ValidationResult& result) {
  std::vector<std::string> texts;
  for (const zlx::NodeAddress& a : result.Akas) texts.push_back(zlx::AddressText(a));
  return texts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  zlx::fuzz::Station s;
  s.run.config.ForcePhone = data[0] % 2 == 0;
  zlx::LimitVectors(static_cast<zlx::VectorLevel>(data[0] / 2 % 3));
  s.disk.Put("netfiles/0118C001.asf", zlx::fuzz::Bytes(data + 1, size - 1));
  const zlx::ValidationResult plain = zlx::PlainValidateFileList(s.run, "0118C001");
  const std::size_t block = 516 + std::size_t{data[0]} * 8;
  // Whole, and in two to four pieces of 32 to 128 bytes side by side.
  for (const zlx::ValidateSizes sizes : {zlx::ValidateSizes{block},
                                         zlx::ValidateSizes{block, 32 + std::size_t{data[0]} % 7 * 16,
                                                            2 + std::size_t{data[0]} % 3}}) {
    zlx::BlockValidator validator(sizes);
    const zlx::ValidationResult blocks = validator.Validate(s.run, "0118C001");
    if (plain.Messages != blocks.Messages || plain.Unusable != blocks.Unusable || AkaTexts(plain) != AkaTexts(blocks))
      std::abort();
  }
  return 0;
}
