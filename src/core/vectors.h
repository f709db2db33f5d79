// Which vector instructions the hot loops over list bytes may use: the
// widest the processor has, or fewer where a test asks for the narrower paths.
#pragma once

namespace zlx {

enum class VectorLevel {
  Portable,  // no vector instructions: the plain loops, the level of other processors
  Sse2,      // every x86-64 processor
  Avx2,      // AVX2 with POPCNT and BMI1: the widest the loops use
};

// The widest level the processor has, at most the limit set below.
VectorLevel WidestVectors();

// Lets the hot loops use at most this level from now on. The tests run every
// narrower path with it, so that a processor without the wide instructions
// runs code that was tested; the program never calls it.
void LimitVectors(VectorLevel level);

}  // namespace zlx
