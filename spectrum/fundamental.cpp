#include "spectrum/fundamental.h"

#include <algorithm>
#include <cmath>

#include "spectrum/buffers.h"
#include "spectrum/extended_precision.h"
#include "spectrum/magnitude.h"

namespace spectrum {
namespace {

// Start value of PeakMag and SubMag, below any magnitude.
constexpr float MagnitudeFloor = -10000.0f;
constexpr int16_t FirstSearchedBin = 1;
constexpr int32_t LastBin = SampleCount - 1;

}  // namespace

int32_t NearestBin(int16_t hz) {
  // nearbyintl rounds in the current mode, which the program never changes from to-nearest-even.
  return static_cast<int32_t>(nearbyintl(hz * BinsPerHz));
}

GeneralFloat BinFrequencyHz(int16_t bin) {
  return RoundToGeneral(bin * HzPerBin);
}

GeneralFloat FindFundamental(int16_t lowHz, int16_t highHz) {
  // Clipping both edges to the spectrum keeps an empty window empty.
  const int16_t lowBin = static_cast<int16_t>(std::max(NearestBin(lowHz), int32_t{0}));
  const int16_t highBin = static_cast<int16_t>(std::min(NearestBin(highHz), LastBin));

  float peakMag = MagnitudeFloor;
  int16_t peakBin = 0;
  for (int16_t k = lowBin; k <= highBin; ++k) {
    const float m = BinMagnitude(k);
    if (m > peakMag) {
      peakMag = m;
      peakBin = k;
    }
  }
  // Silence in the window: the ratio below would divide by zero, and whatever a quieter bin
  // elsewhere holds is no fundamental of this string.
  if (peakMag == 0.0f) return NoFundamentalHz;

  // The first bin from 1 up to PeakBin div 2 above PeakMag / 2.71. Stopping at the first k not
  // below (PeakBin + 2) div 2, rather than at equality, lets a peak at bin 0 or 1 test bin 1
  // alone instead of running on.
  const long double candidateFloor = peakMag / SubPeakDivisor;
  const int16_t searchEnd = static_cast<int16_t>((peakBin + 2) / 2);
  float subMag = MagnitudeFloor;
  int16_t subBin = 0;
  int16_t k = FirstSearchedBin;
  do {
    const float m = BinMagnitude(k);
    if (m > candidateFloor) {
      subMag = m;
      subBin = k;
    }
    ++k;
  } while (k < searchEnd && subBin == 0);

  // Climb to the local maximum: on while each next bin is strictly larger. A real capture's
  // mirrored spectrum cannot rise all the way to bin 8191, but a climb ends there regardless.
  if (subBin != 0) {
    k = subBin;
    do {
      const float m = BinMagnitude(k);
      if (m > subMag) {
        subMag = m;
        subBin = k;
      }
      ++k;
    } while (k == subBin + 1 && k <= LastBin);
  }

  if (static_cast<long double>(subMag) / peakMag > SubPeakRatio) peakBin = subBin;
  return BinFrequencyHz(peakBin);
}

}  // namespace spectrum
