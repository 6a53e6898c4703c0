// The twiddle factor of one group of butterflies: e^(-2*pi*i*M/8192), taken as the angle
// M x Step with Step = pi/4096 rounded to a float, then C = cos and S = -sin each rounded to a
// float. Computed afresh for every group; nothing is tabulated.
#pragma once

#include <bit>
#include <cstdint>
#include <numbers>

#include "spectrum/buffers.h"

namespace spectrum {

constexpr long double AngleStepExtended = std::numbers::pi_v<long double> / (SampleCount / 2);
constexpr float AngleStep = static_cast<float>(AngleStepExtended);
static_assert(std::bit_cast<uint32_t>(AngleStep) == 0x3A490FDBu, "pi/4096 as a float");

struct Twiddle {
  float C;  // cos(M x Step)
  float S;  // -sin(M x Step)
};

// For a twiddle index M from 0 to 4095.
Twiddle GroupTwiddle(int16_t m);

}  // namespace spectrum
