// Captures for the spectrum tests, built the same way here and in golden/make_golden.py:
// a 31-bit linear congruential generator for random bytes, constants and sinusoids, and the
// loading of a capture into the shared buffers as the sampler leaves it.
#pragma once

#include <cstdint>
#include <vector>

namespace capture {

constexpr int32_t Length = 8192;

// state <- (1103515245 state + 12345) mod 2^31; the byte is bits 16..23 of the new state.
uint8_t NextRandomByte(uint32_t& state);

std::vector<float> RandomBytes(uint32_t seed);
std::vector<float> Constant(float value);
// sin(2 pi cycles n / 8192) rounded to a float, for n = 0..8191.
std::vector<float> Sine(long double cycles);

// Allocates the buffers on first use, copies the capture into RealPart, zeroes ImagPart.
void Load(const std::vector<float>& samples);

// Sum of |x[n]|: the scale every bin's rounding error is measured against.
long double AbsoluteSum(const std::vector<float>& samples);

uint32_t Bits(float value);

}  // namespace capture
