#include "spectrum/bit_reverse.h"

#include <cmath>

#include "spectrum/buffers.h"
#include "spectrum/extended_precision.h"

namespace spectrum {

int16_t StageCount = 0;

namespace {

constexpr int16_t FullStageCount = 13;
static_assert((int32_t{1} << FullStageCount) == SampleCount);
constexpr int16_t LastBin = SampleCount - 1;

// Swaps ever larger blocks of a 16-bit word; a 13-bit reversal is the top 13 bits of it.
constexpr uint32_t Reverse13(uint32_t v) {
  v = ((v >> 1) & 0x5555u) | ((v & 0x5555u) << 1);
  v = ((v >> 2) & 0x3333u) | ((v & 0x3333u) << 2);
  v = ((v >> 4) & 0x0F0Fu) | ((v & 0x0F0Fu) << 4);
  v = ((v >> 8) & 0x00FFu) | ((v & 0x00FFu) << 8);
  return v >> (16 - FullStageCount);
}
static_assert(Reverse13(1) == 4096 && Reverse13(100) == 1216 && Reverse13(8190) == 4095);

}  // namespace

void PrepareSpectrum() {
  const long double stages = logl(static_cast<long double>(SampleCount)) / logl(2.0L);
  StageCount = static_cast<int16_t>(truncl(stages));
}

int32_t Pow2(int16_t n) {
  int32_t power = 1;
  for (int16_t i = 1; i <= n; ++i) power *= 2;
  return power;
}

int16_t BitReverse(int16_t bin) {
  // Taking bit 13 - i of the bin for i = 1..StageCount is what subtracting 4096, 2048, ...
  // whenever the rest still reaches them does, for every bin from 0 to 8191. Below 0 nothing
  // is ever reached; from 8192 on every step is, which is the reversal of 8191. (StageCount is
  // only ever 0 or 13, where keeping its low bits is all the difference.)
  if (bin < 0) return 0;
  const uint32_t slots = bin > LastBin ? LastBin : bin;
  const auto kept = static_cast<uint32_t>(Pow2(StageCount) - 1);
  return static_cast<int16_t>(Reverse13(slots) & kept);
}

}  // namespace spectrum
