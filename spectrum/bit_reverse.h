// The 13-bit reversal that maps a bin to its slot after the transform (and a group to its
// twiddle index inside it), and the stage count it reads. Owns StageCount; the transform
// itself lives in fft.h.
#pragma once

#include <cstdint>

namespace spectrum {

// Radix-2 stages of the transform: 0 until PrepareSpectrum first runs, then 13.
extern int16_t StageCount;

// StageCount <- trunc(ln 8192 / ln 2) at extended precision; called before every RunFFT.
void PrepareSpectrum();

// 2 to the power n by repeated doubling; 1 for n <= 0.
int32_t Pow2(int16_t n);

// Bin with its top StageCount bits of 13 reversed into the low bits: 1 -> 4096, 100 -> 1216.
// Defined for every 16-bit value: a negative bin gives 0 and one past 8191 gives all ones,
// as the bit-by-bit subtraction it stands for does. 0 for every bin while StageCount is 0.
int16_t BitReverse(int16_t bin);

}  // namespace spectrum
