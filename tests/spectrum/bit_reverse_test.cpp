#include "spectrum/bit_reverse.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "spectrum/buffers.h"
#include "tests/spectrum/literal_recipe.h"

namespace {

// Read while the program starts, before any test can have run PrepareSpectrum.
const int16_t StageCountAtStart = spectrum::StageCount;

constexpr int16_t StagesOf8192 = 13;

// Tests that set StageCount themselves leave the transform's 13 behind.
class BitReverseTest : public ::testing::Test {
 protected:
  void TearDown() override { spectrum::PrepareSpectrum(); }
};

TEST(StageCountTest, ZeroAtStartThirteenAfterPrepare) {
  EXPECT_EQ(StageCountAtStart, 0);
  spectrum::PrepareSpectrum();
  // One stage short would scramble every bin: the logarithm quotient must truncate to 13.
  EXPECT_EQ(spectrum::StageCount, StagesOf8192);
}

TEST(Pow2Test, DoublesFromOneAndIsOneAtOrBelowZero) {
  struct Case {
    int16_t n;
    int32_t power;
    const char* what;
  };
  const Case cases[] = {
      {-5, 1, "negative exponent"}, {0, 1, "zero exponent"},  {1, 2, "first doubling"},
      {12, 4096, "top bit of 13"},  {13, 8192, "slot count"}, {30, 1 << 30, "widest 32-bit"},
  };
  for (const Case& c : cases) EXPECT_EQ(spectrum::Pow2(c.n), c.power) << c.what;
}

TEST_F(BitReverseTest, Examples) {
  struct Case {
    int16_t bin;
    int16_t slot;
    const char* what;
  };
  const Case cases[] = {
      {0, 0, "zero stays"},           {1, 4096, "lowest bit to top"},
      {2, 2048, "second bit"},        {3, 6144, "two low bits"},
      {100, 1216, "bin 100"},         {4096, 1, "top bit to lowest"},
      {8190, 4095, "all but lowest"}, {8191, 8191, "all ones stay"},
  };
  spectrum::PrepareSpectrum();
  for (const Case& c : cases) EXPECT_EQ(spectrum::BitReverse(c.bin), c.slot) << c.what;
}

TEST_F(BitReverseTest, MatchesRepeatedSubtractionForEverySixteenBitValue) {
  for (const int16_t stages : {int16_t{0}, StagesOf8192}) {
    spectrum::StageCount = stages;
    for (int32_t v = std::numeric_limits<int16_t>::min(); v <= std::numeric_limits<int16_t>::max();
         ++v) {
      const auto bin = static_cast<int16_t>(v);
      ASSERT_EQ(spectrum::BitReverse(bin), literal::BitReverse(bin, stages))
          << "bin " << v << " with StageCount " << stages;
    }
  }
}

TEST_F(BitReverseTest, IsItsOwnInverse) {
  spectrum::PrepareSpectrum();
  for (int16_t bin = 0; bin < spectrum::SampleCount; ++bin) {
    ASSERT_EQ(spectrum::BitReverse(spectrum::BitReverse(bin)), bin) << "bin " << bin;
  }
}

}  // namespace
