#include "base/cpu_features.h"

#include <gtest/gtest.h>

TEST(CpuFeatures, FastPextImpliesPext) { EXPECT_TRUE(!cpu_has_fast_pext() || cpu_has_pext()); }

TEST(CpuFeatures, BitExtractPacksTheMaskedBitsTowardsBitZero) {
  if (!cpu_has_pext()) GTEST_SKIP() << "this processor has no pext";
  const struct {
    uint64_t value, mask, packed;
  } cases[] = {{0, 0, 0},
               {~0ULL, 0, 0},
               {~0ULL, ~0ULL, ~0ULL},
               {0x8000000000000001ULL, 0x8000000000000001ULL, 0b11},
               {0x00FF00FF00FF00FFULL, 0x0F0F0F0F0F0F0F0FULL, 0x0F0F0F0F},
               {0x1234, 0xFF00, 0x12}};
  for (const auto& c : cases) EXPECT_EQ(bit_extract(c.value, c.mask), c.packed) << c.value << " " << c.mask;
}
