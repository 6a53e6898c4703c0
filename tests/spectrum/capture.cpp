#include "tests/spectrum/capture.h"

#include <bit>
#include <cmath>
#include <numbers>

#include "spectrum/buffers.h"

namespace capture {
namespace {

constexpr uint32_t LcgMultiplier = 1103515245u;
constexpr uint32_t LcgIncrement = 12345u;
constexpr uint32_t LcgModulusMask = 0x7FFFFFFFu;  // mod 2^31
constexpr int ByteShift = 16;
constexpr uint32_t ByteMask = 0xFFu;

}  // namespace

uint8_t NextRandomByte(uint32_t& state) {
  state = (LcgMultiplier * state + LcgIncrement) & LcgModulusMask;
  return static_cast<uint8_t>((state >> ByteShift) & ByteMask);
}

std::vector<float> RandomBytes(uint32_t seed) {
  std::vector<float> samples(Length);
  uint32_t state = seed;
  for (float& x : samples) x = NextRandomByte(state);
  return samples;
}

std::vector<float> Constant(float value) {
  return std::vector<float>(Length, value);
}

std::vector<float> Sine(long double cycles) {
  std::vector<float> samples(Length);
  for (int32_t n = 0; n < Length; ++n) {
    samples[n] =
        static_cast<float>(sinl(2 * std::numbers::pi_v<long double> * cycles * n / Length));
  }
  return samples;
}

void Load(const std::vector<float>& samples) {
  if (spectrum::RealPart == nullptr) spectrum::InitSpectrum();
  for (int32_t n = 0; n < Length; ++n) {
    spectrum::RealPart[n] = samples[n];
    spectrum::ImagPart[n] = 0.0f;
  }
}

long double AbsoluteSum(const std::vector<float>& samples) {
  long double sum = 0;
  for (float x : samples) sum += fabsl(x);
  return sum;
}

uint32_t Bits(float value) {
  return std::bit_cast<uint32_t>(value);
}

}  // namespace capture
