#include "spectrum/twiddle.h"

#include <cmath>

namespace spectrum {

Twiddle GroupTwiddle(int16_t m) {
  // M has at most 13 bits and Step 24, so M x Step is exact in double just as in long double.
  // Only the float-rounded cosine and sine are kept, and none of the 8192 values a transform
  // uses lies nearer a float midpoint than 1.6e-12 of itself, thousands of double units: so
  // the double functions round to the same C and S as cosl and sinl (a test checks all 4096
  // indices), at a tenth of the cost of glibc's cosl and sinl above pi/4.
  const double angle = static_cast<double>(m) * static_cast<double>(AngleStep);
  return {static_cast<float>(std::cos(angle)), static_cast<float>(-std::sin(angle))};
}

}  // namespace spectrum
