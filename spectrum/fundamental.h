// The fundamental picker: the loudest bin of a window of Hz, replaced by the first strong
// partial below half of it when there is one, reported in Hz. Reads the spectrum of the last
// transform through BinMagnitude only, and keeps nothing from one call to the next.
#pragma once

#include <cstdint>

#include "spectrum/general_float.h"

namespace spectrum {

// Bins per Hz and Hz per bin: 8192 / 4114.4137931 and its inverse, 1193180 / 290 Hz being the
// rate the sampler obtains.
constexpr long double BinsPerHz = 1.9910491292193895L;
constexpr long double HzPerBin = 0.5022477774780273L;
// A bin below half the peak is a candidate with more than PeakMag / SubPeakDivisor, and the
// local maximum it climbs to replaces the peak with more than SubPeakRatio of PeakMag.
constexpr long double SubPeakDivisor = 2.71L;
constexpr long double SubPeakRatio = 0.33L;

// What a window with nothing in it reports: below every string's window, so never in tune.
constexpr GeneralFloat NoFundamentalHz = 0.0L;

// Round(hz x BinsPerHz), ties to even: the bin nearest a window edge.
int32_t NearestBin(int16_t hz);

// bin x HzPerBin at extended precision, rounded to the general type.
GeneralFloat BinFrequencyHz(int16_t bin);

// The fundamental inside [LowHz, HighHz]. An empty window, and a window whose every bin has
// magnitude 0.0 (a silent or constant capture), give NoFundamentalHz. Bins outside 0..8191
// do not exist, and the sub-peak search always ends: it tests at least bin 1 and at most
// bins 1 to PeakBin div 2, and a climb stops at bin 8191.
GeneralFloat FindFundamental(int16_t LowHz, int16_t HighHz);

}  // namespace spectrum
