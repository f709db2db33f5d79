// The CR map of whole 64-byte words (MapLineBytes) written once for every
// vector target with Google Highway, chosen at run time, beside the
// hand-written bodies of core/bytescan: the measurement that decides which
// the product keeps. Built only where libhwy-dev is installed.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "bytescan_hwy.cpp"
#include <hwy/foreach_target.h>  // includes this file again for each target
#include <hwy/highway.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

HWY_BEFORE_NAMESPACE();
namespace zlx::bench::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// The bits of the lanes of mask, lane i as bit i, for a vector of at most
// 64 lanes.
template <class D, class M>
uint64_t MaskBits(D d, M mask) {
  uint8_t bytes[8] = {};
  hn::StoreMaskBits(d, mask, bytes);
  uint64_t bits;
  std::memcpy(&bits, bytes, sizeof bits);
  return bits;
}

std::size_t MapLineBytes(const char* data, std::size_t from, std::size_t words, uint64_t* crs, uint64_t* controls) {
  const hn::ScalableTag<uint8_t> d;
  const std::size_t lanes = hn::Lanes(d) < 64 ? hn::Lanes(d) : 64;
  const auto cr = hn::Set(d, '\r'), stop = hn::Set(d, 26), top = hn::Set(d, 31), tab = hn::Set(d, '\t');
  for (std::size_t w = from; w < words; ++w) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(data + w * 64);
    uint64_t crBits = 0, controlBits = 0;
    bool stopped = false;
    for (std::size_t i = 0; i < 64; i += lanes) {
      const auto v = hn::LoadU(d, p + i);
      crBits |= MaskBits(d, hn::Eq(v, cr)) << i;
      controlBits |= MaskBits(d, hn::AndNot(hn::Eq(v, tab), hn::Eq(hn::Min(v, top), v))) << i;
      stopped = stopped || !hn::AllFalse(d, hn::Eq(v, stop));
    }
    crs[w] = crBits;
    controls[w] = controlBits;
    if (stopped) return w;
  }
  return words;
}

}  // namespace zlx::bench::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include <benchmark/benchmark.h>

#include <algorithm>

#include <string>
#include <vector>

#include "core/bytescan.h"
#include "core/vectors.h"

namespace zlx::bench {

HWY_EXPORT(MapLineBytes);

namespace {

// A megabyte of list text: file entries as a cataloguer writes them.
std::string ListText() {
  std::string text;
  for (int i = 0; text.size() < (std::size_t{1} << 20); ++i)
    text += "\x07" "FILE" + std::to_string(i) + ".ZIP\r\n\x08" "123456\r\n\x09" "930201\r\n\x0a" "A tool, version " +
            std::to_string(i % 97) + "\r\n";
  text.resize(std::size_t{1} << 20);
  return text;
}

// The first argument: 0 the hand-written bodies, 1 Highway's; the second
// the widest level either may use (1 Sse2 and 2 Avx2 as in core/vectors;
// Highway's nearest targets SSE4 and AVX2), and 3 Highway's AVX-512 target
// beside the widest hand-written body, AVX2.
void BM_CrMapOfWords(benchmark::State& state) {
  const bool highway = state.range(0) == 1;
  const auto level = static_cast<VectorLevel>(std::min<int64_t>(state.range(1), 2));
  const int64_t targets[] = {0, HWY_SSE4, HWY_AVX2, HWY_AVX3};
  LimitVectors(level);
  hwy::SetSupportedTargetsForTest(targets[state.range(1)]);
  const std::string text = ListText();
  const std::size_t words = text.size() / 64;
  std::vector<uint64_t> crs(words), controls(words);
  auto map = [&](uint64_t* into, uint64_t* intoControls) {
    return highway ? HWY_DYNAMIC_DISPATCH(MapLineBytes)(text.data(), 0, words, into, intoControls)
                   : zlx::MapLineBytes(text.data(), 0, words, into, intoControls);
  };
  for (auto _ : state) {
    benchmark::DoNotOptimize(map(crs.data(), controls.data()));
    benchmark::DoNotOptimize(crs.data());
  }
  // The two must agree, or the figure says nothing.
  std::vector<uint64_t> ours(words), ourControls(words);
  zlx::MapLineBytes(text.data(), 0, words, ours.data(), ourControls.data());
  if (ours != crs || ourControls != controls) state.SkipWithError("the two CR maps differ");
  state.SetLabel(highway ? hwy::TargetName(hwy::SupportedTargets() & -hwy::SupportedTargets()) : "hand-written");
  LimitVectors(VectorLevel::Avx2);
  hwy::SetSupportedTargetsForTest(0);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_CrMapOfWords)->ArgsProduct({{0, 1}, {1, 2, 3}});

}  // namespace
}  // namespace zlx::bench
#endif
