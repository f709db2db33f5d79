// What the processor offers the vector loops, asked once.
#include "core/vectors.h"

namespace zlx {

namespace {

VectorLevel ProcessorLevel() {
#if defined(__x86_64__) && defined(__GNUC__)
  // AVX2 alone is not enough: the processor reports the three separately, and the Avx2 level
  // promises them all.
  const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi");
  return avx2 ? VectorLevel::Avx2 : VectorLevel::Sse2;
#elif defined(__SSE2__)
  return VectorLevel::Sse2;
#else
  return VectorLevel::Portable;
#endif
}

const VectorLevel kProcessorLevel = ProcessorLevel();
VectorLevel gLimit = VectorLevel::Avx2;

}  // namespace

// The comparison relies on VectorLevel being declared from narrowest to widest; a limit above the
// processor's level changes nothing.
VectorLevel WidestVectors() { return kProcessorLevel < gLimit ? kProcessorLevel : gLimit; }

void LimitVectors(VectorLevel level) { gLimit = level; }

}  // namespace zlx
