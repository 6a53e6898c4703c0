#include "spectrum/magnitude.h"

#include <cmath>

#include "spectrum/bit_reverse.h"
#include "spectrum/buffers.h"
#include "spectrum/extended_precision.h"

namespace spectrum {
namespace {

// A sinusoid of amplitude 1 on a bin comes out as 1.0 in that bin and its mirror.
constexpr long double MagnitudeScale = SampleCount / 2;

}  // namespace

float BinMagnitude(int16_t bin) {
  const int16_t slot = BitReverse(bin);
  const long double re = RealPart[slot];
  const long double im = ImagPart[slot];
  return static_cast<float>(sqrtl(re * re + im * im) / MagnitudeScale);
}

}  // namespace spectrum
