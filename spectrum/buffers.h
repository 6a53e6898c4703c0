// The two sample buffers the whole analysis works in: a capture enters RealPart as whole
// numbers 0..255, and after the transform slot j of both holds spectrum bin BitReverse(j).
// Owns their allocation at start-up; never frees them while the program runs and never clears
// them (the session does).
#pragma once

#include <cstddef>
#include <cstdint>

namespace spectrum {

constexpr int32_t SampleCount = 8192;
constexpr size_t BufferBytes = SampleCount * sizeof(float);  // 32,768: one heap block each
static_assert(BufferBytes == 32768);

extern float* RealPart;
extern float* ImagPart;

// Allocates RealPart, then ImagPart, giving back those of an earlier start first; a block the
// heap cannot supply is run-time error 203.
void InitSpectrum();

}  // namespace spectrum
