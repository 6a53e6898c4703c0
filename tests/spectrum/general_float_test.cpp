#include "spectrum/general_float.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "spectrum/buffers.h"
#include "spectrum/fundamental.h"

namespace {

using spectrum::RoundToGeneral;

// The tolerance and other constants are rounded at compile time.
static_assert(RoundToGeneral(1.0L + 0x1p-40L) == 1.0L);

TEST(GeneralFloatTest, RoundsToFortyBitSignificandTiesToEven) {
  struct Case {
    long double value;
    long double rounded;
    const char* what;
  };
  const Case cases[] = {
      {1.0L + 0x1p-39L, 1.0L + 0x1p-39L, "40 bits already: unchanged"},
      {1.0L + 0x1p-40L, 1.0L, "halfway, down to the even neighbour"},
      {1.0L + 0x3p-40L, 1.0L + 0x1p-38L, "halfway, up to the even neighbour"},
      {1.0L + 0x1p-40L + 0x1p-63L, 1.0L + 0x1p-39L, "just above halfway: up"},
      {-(1.0L + 0x1p-40L + 0x1p-63L), -(1.0L + 0x1p-39L), "negative, symmetric"},
      {0.0L, 0.0L, "zero"},
      {0x1.fffffffffffffffep+6L, 0x1p+7L, "carry into the next binade"},
  };
  for (const Case& c : cases) EXPECT_EQ(RoundToGeneral(c.value), c.rounded) << c.what;
}

TEST(GeneralFloatTest, EveryReportableFrequencyFitsFortyBits) {
  constexpr int SignificandBits = spectrum::GeneralSignificandBits;
  for (int16_t bin = 0; bin < spectrum::SampleCount; ++bin) {
    int exponent = 0;
    const long double fraction = frexpl(spectrum::BinFrequencyHz(bin), &exponent);
    const long double significand = ldexpl(fraction, SignificandBits);
    ASSERT_EQ(significand, truncl(significand)) << "bin " << bin;
    const long double exact = bin * spectrum::HzPerBin;
    ASSERT_LE(fabsl(spectrum::BinFrequencyHz(bin) - exact), ldexpl(exact, -SignificandBits))
        << "bin " << bin << " is off by more than half a 40-bit unit";
  }
}

}  // namespace
