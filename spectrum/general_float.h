// The general floating-point type of results handed between subsystems (the picker's frequency,
// the tuning tolerance): a long double whose value carries at most a 40-bit significand.
// Leaves out range limits: every value it holds here lies between 0 and a few thousand.
#pragma once

#include <cstdint>

#include "spectrum/extended_precision.h"

namespace spectrum {

// Held in long double so the extended computations that use it need no widening; results of
// this type are rounded to 40 significant bits with RoundToGeneral.
using GeneralFloat = long double;

constexpr int GeneralSignificandBits = 40;

// Nearest value with a 40-bit significand, ties to even. Scaling by powers of two is exact,
// so only the final integer rounding changes the value. Usable in constant expressions.
constexpr GeneralFloat RoundToGeneral(long double value) {
  // Zero, NaN and the infinities have nothing to round (inf - inf is NaN).
  if (value == 0 || value - value != 0) return value;
  const bool negative = value < 0;
  long double magnitude = negative ? -value : value;
  constexpr long double SignificandTop =
      static_cast<long double>(int64_t{1} << GeneralSignificandBits);
  constexpr long double SignificandBottom = SignificandTop / 2;
  long double scale = 1;
  while (magnitude * scale >= SignificandTop) scale /= 2;
  while (magnitude * scale < SignificandBottom) scale *= 2;
  const long double scaled = magnitude * scale;
  int64_t whole = static_cast<int64_t>(scaled);
  const long double fraction = scaled - static_cast<long double>(whole);
  if (fraction > 0.5L || (fraction == 0.5L && (whole & 1) != 0)) ++whole;
  const long double rounded = static_cast<long double>(whole) / scale;
  return negative ? -rounded : rounded;
}

}  // namespace spectrum
