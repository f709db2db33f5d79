// Test-only: runs a test once at each vector level this processor has, so
// that the narrower loops a smaller processor takes are tested here too.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/vectors.h"

namespace zlx {

inline const char* VectorLevelName(VectorLevel level) {
  switch (level) {
    case VectorLevel::Portable: return "Portable";
    case VectorLevel::Sse2: return "Sse2";
    case VectorLevel::Avx2: return "Avx2";
  }
  return "Unknown";
}

// How a test's parameter is shown in its name and messages.
inline void PrintTo(VectorLevel level, std::ostream* out) { *out << VectorLevelName(level); }

}  // namespace zlx

namespace zlx::test {

inline std::vector<VectorLevel> LevelsOfThisProcessor() {
  LimitVectors(VectorLevel::Avx2);
  const VectorLevel widest = WidestVectors();
  std::vector<VectorLevel> levels{VectorLevel::Portable};
  if (widest >= VectorLevel::Sse2) levels.push_back(VectorLevel::Sse2);
  if (widest >= VectorLevel::Avx2) levels.push_back(VectorLevel::Avx2);
  return levels;
}

inline std::string LevelName(const ::testing::TestParamInfo<VectorLevel>& info) {
  return VectorLevelName(info.param);
}

// The fixture of a test that runs at each level: the loops use at most the
// level of the parameter while it runs.
class AtEachVectorLevel : public ::testing::TestWithParam<VectorLevel> {
 protected:
  void SetUp() override { LimitVectors(GetParam()); }
  void TearDown() override { LimitVectors(VectorLevel::Avx2); }
};

}  // namespace zlx::test

// Instantiates the TEST_Ps of a fixture derived from AtEachVectorLevel.
#define ZLX_AT_EACH_VECTOR_LEVEL(Fixture)                                                              \
  INSTANTIATE_TEST_SUITE_P(Levels, Fixture, ::testing::ValuesIn(::zlx::test::LevelsOfThisProcessor()), \
                           ::zlx::test::LevelName)
