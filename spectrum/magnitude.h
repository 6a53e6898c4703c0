// The magnitude of one frequency bin of the last transform, read through the bit reversal
// from wherever the transform left that bin. Keeps nothing between calls.
#pragma once

#include <cstdint>

namespace spectrum {

// |X[bin]| / 4096 for a bin from 0 to 8191, at extended precision, rounded to a float.
float BinMagnitude(int16_t bin);

}  // namespace spectrum
