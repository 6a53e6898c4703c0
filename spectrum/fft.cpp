#include "spectrum/fft.h"

#include <cstdint>

#include "spectrum/bit_reverse.h"
#include "spectrum/buffers.h"
#include "spectrum/butterfly.h"
#include "spectrum/twiddle.h"

namespace spectrum {

void RunFFT() {
  int16_t half = SampleCount / 2;
  int16_t groups = 1;
  for (int16_t stage = 1; stage <= StageCount; ++stage) {
    int16_t groupStart = 0;
    for (int16_t g = 1; g <= groups; ++g) {
      // GroupStart div Half is 2 (G - 1): M is the 12-bit reversal of G - 1.
      const int16_t m = BitReverse(static_cast<int16_t>(2 * (g - 1)));
      ButterflyGroup(RealPart + groupStart, ImagPart + groupStart, half, GroupTwiddle(m));
      groupStart = static_cast<int16_t>(groupStart + 2 * half);
    }
    half /= 2;
    groups = static_cast<int16_t>(groups * 2);
  }
}

}  // namespace spectrum
