#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "spectrum/bit_reverse.h"
#include "spectrum/buffers.h"
#include "spectrum/fft.h"
#include "spectrum/magnitude.h"
#include "tests/spectrum/capture.h"

namespace {

constexpr int32_t N = spectrum::SampleCount;
constexpr long double MagnitudeScale = N / 2;

// Every stage rounds each value a few times to a float, and a twiddle's angle carries the float
// step's error; every intermediate value is bounded by the sum of |x[n]|. Four float epsilons
// per stage of that sum bounds a correct transform; a wrong twiddle or order misses by far more.
constexpr long double RoundingPerStage = 4 * FLT_EPSILON;
constexpr int StagesOf8192 = 13;

long double AllowedError(const std::vector<float>& samples) {
  return StagesOf8192 * RoundingPerStage * capture::AbsoluteSum(samples);
}

struct Spectrum {
  std::vector<long double> re, im;
};

// X[k] = sum of x[n] e^(-2 pi i k n / N), term by term in long double, angles from exact k n mod N.
Spectrum DirectDft(const std::vector<float>& x) {
  std::vector<long double> cosines(N), sines(N);
  for (int32_t j = 0; j < N; ++j) {
    const long double angle = 2 * std::numbers::pi_v<long double> * j / N;
    cosines[j] = cosl(angle);
    sines[j] = sinl(angle);
  }
  Spectrum dft{std::vector<long double>(N), std::vector<long double>(N)};
  for (int32_t k = 0; k < N; ++k) {
    long double re = 0, im = 0;
    int32_t index = 0;
    for (int32_t n = 0; n < N; ++n) {
      re += x[n] * cosines[index];
      im -= x[n] * sines[index];
      index = (index + k) % N;
    }
    dft.re[k] = re;
    dft.im[k] = im;
  }
  return dft;
}

void Transform(const std::vector<float>& samples) {
  capture::Load(samples);
  spectrum::PrepareSpectrum();
  spectrum::RunFFT();
}

TEST(TransformTest, AgreesWithDirectDftWithinFloatRounding) {
  struct Case {
    std::vector<float> samples;
    const char* what;
  };
  const Case cases[] = {
      {capture::RandomBytes(1), "random bytes"},
      {capture::Constant(200.0f), "constant"},
      {capture::Sine(100), "sinusoid on bin 100"},
      {capture::Sine(321.37L), "sinusoid between bins"},
  };
  for (const Case& c : cases) {
    const Spectrum expected = DirectDft(c.samples);
    Transform(c.samples);
    const long double allowed = AllowedError(c.samples);
    long double worst = 0;
    int32_t worst_bin = 0;
    for (int32_t k = 0; k < N; ++k) {
      const int16_t slot = spectrum::BitReverse(static_cast<int16_t>(k));
      const long double error = std::max(fabsl(spectrum::RealPart[slot] - expected.re[k]),
                                         fabsl(spectrum::ImagPart[slot] - expected.im[k]));
      if (error > worst) {
        worst = error;
        worst_bin = k;
      }
    }
    EXPECT_LE(worst, allowed) << c.what << ": worst at bin " << worst_bin;
  }
}

TEST(TransformTest, ConstantCaptureLeavesOnlySlotZero) {
  for (const float value : {0.0f, 1.0f, 128.0f, 255.0f}) {
    Transform(capture::Constant(value));
    EXPECT_EQ(spectrum::RealPart[0], N * value) << "sum of the capture of " << value;
    EXPECT_EQ(spectrum::ImagPart[0], 0.0f) << value;
    EXPECT_EQ(spectrum::BinMagnitude(0), 2 * value) << value;
    for (int32_t j = 1; j < N; ++j) {
      ASSERT_EQ(spectrum::RealPart[j], 0.0f) << "slot " << j << " of the capture of " << value;
      ASSERT_EQ(spectrum::ImagPart[j], 0.0f) << "slot " << j << " of the capture of " << value;
    }
    for (int16_t k = 1; k < N; ++k) {
      ASSERT_EQ(spectrum::BinMagnitude(k), 0.0f) << "bin " << k << " of " << value;
    }
  }
}

TEST(TransformTest, SinusoidOnBin100LandsInSlot1216) {
  const std::vector<float> sine = capture::Sine(100);
  Transform(sine);
  const long double allowed = AllowedError(sine);
  constexpr int16_t Bin = 100, Mirror = N - Bin, Slot = 1216;
  // sin = (e^(i w n) - e^(-i w n)) / 2i: -N/2 i in bin 100, +N/2 i in its mirror.
  EXPECT_NEAR(spectrum::RealPart[Slot], 0.0L, allowed);
  EXPECT_NEAR(spectrum::ImagPart[Slot], -MagnitudeScale, allowed);
  const int16_t mirror_slot = spectrum::BitReverse(Mirror);
  EXPECT_NEAR(spectrum::ImagPart[mirror_slot], MagnitudeScale, allowed);
  EXPECT_NEAR(spectrum::BinMagnitude(Bin), 1.0L, allowed / MagnitudeScale);
  EXPECT_NEAR(spectrum::BinMagnitude(Mirror), 1.0L, allowed / MagnitudeScale);
}

TEST(TransformTest, RealCaptureHasMirroredMagnitudes) {
  const std::vector<float> samples = capture::RandomBytes(2);
  Transform(samples);
  // Each of the two bins may be off by the allowed error.
  const long double allowed = 2 * AllowedError(samples) / MagnitudeScale;
  for (int16_t k = 1; k < N / 2; ++k) {
    ASSERT_NEAR(spectrum::BinMagnitude(k), spectrum::BinMagnitude(static_cast<int16_t>(N - k)),
                allowed)
        << "bin " << k;
  }
}

// The state until PrepareSpectrum first runs.
class UnpreparedTransformTest : public ::testing::Test {
 protected:
  void SetUp() override { spectrum::StageCount = 0; }
  void TearDown() override { spectrum::PrepareSpectrum(); }
};

TEST_F(UnpreparedTransformTest, ChangesNothing) {
  const std::vector<float> samples = capture::RandomBytes(3);
  capture::Load(samples);
  spectrum::RunFFT();
  for (int32_t n = 0; n < N; ++n) {
    ASSERT_EQ(capture::Bits(spectrum::RealPart[n]), capture::Bits(samples[n])) << "slot " << n;
    ASSERT_EQ(capture::Bits(spectrum::ImagPart[n]), capture::Bits(0.0f)) << "slot " << n;
  }
}

}  // namespace
