// The butterflies of one group: each of the first half slots paired with the slot half
// further on, the partner turned by the group's twiddle. Exactly the extended-precision
// rounding the transform is defined by, done four at a time where that provably changes no bit.
#pragma once

#include <cstdint>

#include "spectrum/twiddle.h"

namespace spectrum {

// re/im point at the group's first slot; the group covers 2 x half slots. For i < half and
// p = i + half: T = w x slot p (each part rounded to a float), slot i <- slot i + T,
// slot p <- slot i - T.
void ButterflyGroup(float* re, float* im, int32_t half, Twiddle w);

}  // namespace spectrum
