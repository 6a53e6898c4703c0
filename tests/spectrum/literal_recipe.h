// The transform and the bin magnitude written out step by step as the recipe reads, on arrays
// of their own: the reversal by repeated subtraction, cosl and sinl for every group, long double
// between every pair of stores. Slow on purpose; the fast spectrum code must match it bit for bit.
#pragma once

#include <cstdint>
#include <vector>

namespace literal {

struct Spectrum {
  std::vector<float> re;
  std::vector<float> im;
};

int16_t BitReverse(int16_t bin, int16_t stage_count);

// Transforms a capture (RealPart before the transform; ImagPart all 0.0) in place.
void RunFFT(Spectrum& s, int16_t stage_count);

float BinMagnitude(const Spectrum& s, int16_t bin, int16_t stage_count);

}  // namespace literal
