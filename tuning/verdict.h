// The verdict on one measured fundamental: outside the string's window, within 0.1 % of its
// target, or above or below it, with the number of Hz the screen shows for it. Pure
// arithmetic on the string table; the screen texts around the value belong to the session.
#pragma once

#include <cstdint>

#include "spectrum/general_float.h"

namespace tuning {

// A fraction of the target (0.1 %), in the general 40-bit type.
constexpr spectrum::GeneralFloat TuningTolerance = spectrum::RoundToGeneral(0.001L);

enum class TuningVerdict { Missed, Perfect, Loosen, Tighten };

struct TuningResult {
  TuningVerdict Verdict;
  // Never negative: f for Perfect, f - target for Loosen, target - f for Tighten; 0 for Missed.
  long double ShownHz;
};

// n from 1 to 6; f as FindFundamental returns it. The window includes its edges, the Perfect
// band excludes them; all arithmetic at extended precision from the stored float target.
TuningResult ClassifyTuning(uint8_t n, spectrum::GeneralFloat f);

}  // namespace tuning
