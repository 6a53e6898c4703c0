#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "spectrum/bit_reverse.h"
#include "spectrum/buffers.h"
#include "spectrum/butterfly.h"
#include "spectrum/fft.h"
#include "spectrum/magnitude.h"
#include "spectrum/twiddle.h"
#include "tests/spectrum/capture.h"
#include "tests/spectrum/literal_recipe.h"

namespace {

using capture::Bits;

constexpr int32_t N = spectrum::SampleCount;
constexpr int16_t TwiddleIndexCount = N / 2;
constexpr int16_t StagesOf8192 = 13;

TEST(TwiddleTest, MatchesCoslAndSinlForEveryIndex) {
  for (int16_t m = 0; m < TwiddleIndexCount; ++m) {
    const long double angle = static_cast<long double>(m) * spectrum::AngleStep;
    const spectrum::Twiddle w = spectrum::GroupTwiddle(m);
    ASSERT_EQ(Bits(w.C), Bits(static_cast<float>(cosl(angle)))) << "cosine of index " << m;
    ASSERT_EQ(Bits(w.S), Bits(static_cast<float>(-sinl(angle)))) << "sine of index " << m;
  }
}

// The butterfly of a group's first slot with a partner product of 1 + 2^-24 + 2^-60: rounded
// to double first it would sit exactly halfway between the floats 1 and 1 + 2^-23 and go to
// the even 1, while the extended sum keeps the 2^-60 and goes up. The other slots hold plain
// values. Groups of four take the block path, groups of one the scalar one.
TEST(ButterflyTest, SumHalfwayInDoubleRoundsAsInLongDouble) {
  const float c = 1.0f - std::ldexp(1.0f, -24);
  const float s = -(0.5f + std::ldexp(1.0f, -14));
  const float halfway_partner = 1.0f + std::ldexp(1.0f, -23);
  const float tiny_partner = std::ldexp(1.0f, -46);
  struct Case {
    int32_t half;
    const char* what;
  };
  const Case cases[] = {{4, "block of four"}, {1, "single butterfly"}};
  for (const Case& g : cases) {
    std::vector<float> re(2 * g.half), im(2 * g.half);
    for (int32_t j = 0; j < 2 * g.half; ++j) {
      re[j] = static_cast<float>(j);
      im[j] = 1.0f / static_cast<float>(j + 1);
    }
    re[0] = im[0] = 0.0f;
    re[g.half] = halfway_partner;
    im[g.half] = tiny_partner;
    literal::Spectrum expected{re, im};
    for (int32_t i = 0; i < g.half; ++i) {
      const int32_t p = i + g.half;
      const long double rp = expected.re[p], ip = expected.im[p];
      const float tr = static_cast<float>(static_cast<long double>(c) * rp - s * ip);
      const float ti = static_cast<float>(static_cast<long double>(s) * rp + c * ip);
      const long double ar = expected.re[i], ai = expected.im[i];
      expected.re[i] = static_cast<float>(ar + tr);
      expected.im[i] = static_cast<float>(ai + ti);
      expected.re[p] = static_cast<float>(ar - tr);
      expected.im[p] = static_cast<float>(ai - ti);
    }

    spectrum::ButterflyGroup(re.data(), im.data(), g.half, {c, s});

    EXPECT_EQ(re[0], halfway_partner) << g.what << ": the partner product rounds up, not to even";
    for (int32_t j = 0; j < 2 * g.half; ++j) {
      EXPECT_EQ(Bits(re[j]), Bits(expected.re[j])) << g.what << ", real part of slot " << j;
      EXPECT_EQ(Bits(im[j]), Bits(expected.im[j])) << g.what << ", imaginary part of slot " << j;
    }
  }
}

std::vector<float> Alternating(float low, float high) {
  std::vector<float> samples(N);
  for (int32_t n = 0; n < N; ++n) samples[n] = n % 2 == 0 ? low : high;
  return samples;
}

std::vector<float> Impulse(int32_t at, float height) {
  std::vector<float> samples(N, 0.0f);
  samples[at] = height;
  return samples;
}

std::vector<float> PluckedBytes(long double cycles) {
  constexpr float Middle = 128.0f, Swing = 100.0f;
  std::vector<float> samples = capture::Sine(cycles);
  for (float& x : samples) x = std::nearbyint(Middle + Swing * x);
  return samples;
}

// The fast transform against the recipe done step by step, over every slot and bin, to the bit
// (a zero's sign included).
TEST(BitExactTest, TransformMatchesLiteralRecipe) {
  struct Case {
    std::vector<float> samples;
    const char* what;
  };
  const Case cases[] = {
      {capture::RandomBytes(1), "random bytes, seed 1"},
      {capture::RandomBytes(99), "random bytes, seed 99"},
      {capture::RandomBytes(123456789), "random bytes, seed 123456789"},
      {capture::Constant(255.0f), "full-scale constant"},
      {Alternating(0.0f, 255.0f), "Nyquist square wave"},
      {Impulse(1, 255.0f), "impulse at sample 1"},
      {PluckedBytes(292.5L), "byte sinusoid between bins"},
      {capture::Sine(37.25L), "float sinusoid"},
  };
  for (const Case& c : cases) {
    literal::Spectrum expected{c.samples, std::vector<float>(N, 0.0f)};
    literal::RunFFT(expected, StagesOf8192);
    capture::Load(c.samples);
    spectrum::PrepareSpectrum();
    spectrum::RunFFT();
    for (int32_t j = 0; j < N; ++j) {
      ASSERT_EQ(Bits(spectrum::RealPart[j]), Bits(expected.re[j])) << c.what << ", slot " << j;
      ASSERT_EQ(Bits(spectrum::ImagPart[j]), Bits(expected.im[j])) << c.what << ", slot " << j;
    }
    for (int16_t k = 0; k < N; ++k) {
      ASSERT_EQ(Bits(spectrum::BinMagnitude(k)),
                Bits(literal::BinMagnitude(expected, k, StagesOf8192)))
          << c.what << ", bin " << k;
    }
  }
}

}  // namespace
