// The in-place 8192-point radix-2 forward transform of RealPart + i ImagPart: natural-order
// input, bit-reversed output, no scaling, one twiddle per group of butterflies. Leaves out
// the reordering (BinMagnitude reads through BitReverse) and any twiddle table.
#pragma once

namespace spectrum {

// Needs PrepareSpectrum first; with StageCount still 0 it changes nothing. On return slot j of
// RealPart and ImagPart holds X[BitReverse(j)] = sum over n of x[n] e^(-2 pi i n k / 8192).
void RunFFT();

}  // namespace spectrum
