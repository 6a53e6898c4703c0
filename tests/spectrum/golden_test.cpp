#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "spectrum/bit_reverse.h"
#include "spectrum/buffers.h"
#include "spectrum/extended_precision.h"
#include "spectrum/fft.h"
#include "spectrum/magnitude.h"
#include "tests/spectrum/capture.h"

namespace {

// Produced by golden/make_golden.py, a numpy longdouble/float32 implementation of the same
// recipe that shares nothing with spectrum/. Regenerate with
//   /usr/bin/python3 tests/spectrum/golden/make_golden.py
// and paste its two tables over these. Rounding anywhere else (all in float, say) or turning
// by the exact pi/4096 instead of the float step misses most of them; where double and
// extended sums part ways is shown by the butterfly test in bit_exact_test.cpp.
constexpr uint32_t GoldenSeed = 20240229;

struct SlotBits {
  int16_t slot;
  uint32_t re;
  uint32_t im;
};
const SlotBits GoldenSlots[] = {
    {0, 0x497F04F0u, 0x00000000u},    {1, 0x45A7E800u, 0x00000000u},
    {2, 0xC5A2E001u, 0xC65F0400u},    {3, 0xC5A2DFFFu, 0x465F0400u},
    {5, 0xC4A144C4u, 0x45DC6146u},    {1216, 0x458BE81Du, 0xC58F7682u},
    {2047, 0x455C0208u, 0xC3BFA9F8u}, {4095, 0xC549F981u, 0xC5298AD2u},
    {4096, 0xC4C1DC8Eu, 0x46126126u}, {4097, 0x451378DBu, 0x45E28B69u},
    {6144, 0x45503CBEu, 0x448F6FC5u}, {8190, 0x451378C9u, 0xC5E28B6Eu},
    {8191, 0xC4C1DCB9u, 0xC6126125u},
};

struct MagnitudeBits {
  int16_t bin;
  uint32_t magnitude;
};
const MagnitudeBits GoldenMagnitudes[] = {
    {0, 0x437F04F0u},    {1, 0x40145F2Bu},    {2, 0x3F83D9C5u},    {100, 0x3FC8636Bu},
    {164, 0x3FFC5982u},  {292, 0x3FB8151Au},  {656, 0x4033019Cu},  {2048, 0x406D6B67u},
    {4095, 0x3FEE3E11u}, {4096, 0x3FA7E800u}, {4097, 0x3FEE3E0Fu}, {8091, 0x3FA975B2u},
    {8191, 0x40145F2Bu},
};

// One transform of the golden capture, shared by the tests below.
class GoldenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!spectrum::ExtendedIsExact) {
      GTEST_SKIP() << "golden bits are those of the 80-bit extended format; this long double has "
                   << std::numeric_limits<long double>::digits << " significand bits";
    }
    capture::Load(capture::RandomBytes(GoldenSeed));
    spectrum::PrepareSpectrum();
    spectrum::RunFFT();
  }
};

TEST_F(GoldenTest, SlotsHoldTheGoldenBits) {
  for (const SlotBits& g : GoldenSlots) {
    EXPECT_EQ(capture::Bits(spectrum::RealPart[g.slot]), g.re) << "real part of slot " << g.slot;
    EXPECT_EQ(capture::Bits(spectrum::ImagPart[g.slot]), g.im)
        << "imaginary part of slot " << g.slot;
  }
}

TEST_F(GoldenTest, MagnitudesHoldTheGoldenBits) {
  for (const MagnitudeBits& g : GoldenMagnitudes) {
    EXPECT_EQ(capture::Bits(spectrum::BinMagnitude(g.bin)), g.magnitude) << "bin " << g.bin;
  }
}

}  // namespace
