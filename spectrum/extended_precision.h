// The arithmetic widths of the analysis: 32-bit floats where values are stored, and long double
// as the extended type (64-bit significand) for everything computed between two stores.
// Leaves out the general 40-bit type of results (see general_float.h).
#pragma once

#include <limits>

namespace spectrum {

constexpr int ExtendedSignificandBits = 64;

static_assert(std::numeric_limits<long double>::digits >= ExtendedSignificandBits,
              "the analysis needs a long double with at least a 64-bit significand");
static_assert(std::numeric_limits<float>::is_iec559 && std::numeric_limits<float>::digits == 24,
              "stored values are IEEE-754 single precision");

// Bit-for-bit results hold where long double is exactly the 80-bit extended format.
constexpr bool ExtendedIsExact =
    std::numeric_limits<long double>::digits == ExtendedSignificandBits;

}  // namespace spectrum
