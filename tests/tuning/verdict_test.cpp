#include "tuning/verdict.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "spectrum/fundamental.h"
#include "tuning/shown_value.h"
#include "tuning/string_table.h"

namespace {

using spectrum::BinFrequencyHz;
using tuning::TuningVerdict;

const char* VerdictName(TuningVerdict v) {
  switch (v) {
    case TuningVerdict::Missed:
      return "Missed";
    case TuningVerdict::Perfect:
      return "Perfect";
    case TuningVerdict::Loosen:
      return "Loosen";
    case TuningVerdict::Tighten:
      return "Tighten";
  }
  return "?";
}

long double Target(uint8_t n) {
  return tuning::GuitarStrings[n].TargetHz;
}
long double BandLow(uint8_t n) {
  return Target(n) - tuning::TuningTolerance * Target(n);
}
long double BandHigh(uint8_t n) {
  return Target(n) + tuning::TuningTolerance * Target(n);
}

TEST(ClassifyTuningTest, VerdictAndShownValue) {
  struct Case {
    uint8_t n;
    long double f;
    TuningVerdict verdict;
    const char* shown;  // as written on screen; none for Missed
    const char* what;
  };
  const Case cases[] = {
      // Window edges belong to the window.
      {1, 60.0L, TuningVerdict::Tighten, " 22.4", "E6 at its lower window edge"},
      {1, 59.99L, TuningVerdict::Missed, nullptr, "E6 just below its window"},
      {1, 100.0L, TuningVerdict::Loosen, " 17.6", "E6 at its upper window edge"},
      {1, 100.01L, TuningVerdict::Missed, nullptr, "E6 just above its window"},
      // Band edges do not belong to the band; the shown value is the half-width.
      {1, 82.36f, TuningVerdict::Perfect, " 82.4", "E6 at its stored target"},
      {1, BandLow(1), TuningVerdict::Tighten, "  0.1", "E6 on the lower band edge"},
      {1, BandHigh(1), TuningVerdict::Loosen, "  0.1", "E6 on the upper band edge"},
      {6, BandLow(6), TuningVerdict::Tighten, "  0.3", "E1 on the lower band edge"},
      {6, BandHigh(6), TuningVerdict::Loosen, "  0.3", "E1 on the upper band edge"},
      // The bin inside each band and the bins next to it.
      {1, BinFrequencyHz(163), TuningVerdict::Tighten, "  0.5", "E6 at bin 163"},
      {1, BinFrequencyHz(164), TuningVerdict::Perfect, " 82.4", "E6 at bin 164"},
      {1, BinFrequencyHz(165), TuningVerdict::Loosen, "  0.5", "E6 at bin 165"},
      {2, BinFrequencyHz(218), TuningVerdict::Tighten, "  0.5", "A5 at bin 218"},
      {2, BinFrequencyHz(219), TuningVerdict::Perfect, "110.0", "A5 at bin 219"},
      {2, BinFrequencyHz(220), TuningVerdict::Loosen, "  0.5", "A5 at bin 220"},
      {3, BinFrequencyHz(291), TuningVerdict::Tighten, "  0.5", "D4 at bin 291"},
      {3, BinFrequencyHz(292), TuningVerdict::Perfect, "146.7", "D4 at bin 292"},
      {3, BinFrequencyHz(293), TuningVerdict::Loosen, "  0.5", "D4 at bin 293"},
      {4, BinFrequencyHz(389), TuningVerdict::Tighten, "  0.5", "G3 at bin 389"},
      {4, BinFrequencyHz(390), TuningVerdict::Perfect, "195.9", "G3 at bin 390"},
      {4, BinFrequencyHz(391), TuningVerdict::Loosen, "  0.5", "G3 at bin 391"},
      {5, BinFrequencyHz(491), TuningVerdict::Tighten, "  0.5", "H2 at bin 491"},
      {5, BinFrequencyHz(492), TuningVerdict::Perfect, "247.1", "H2 at bin 492"},
      {5, BinFrequencyHz(493), TuningVerdict::Loosen, "  0.5", "H2 at bin 493"},
      {6, BinFrequencyHz(655), TuningVerdict::Tighten, "  0.5", "E1 at bin 655"},
      {6, BinFrequencyHz(656), TuningVerdict::Perfect, "329.5", "E1 at bin 656"},
      {6, BinFrequencyHz(657), TuningVerdict::Loosen, "  0.5", "E1 at bin 657"},
      // Edge bins of the picker's search that lie just outside the Hz window.
      {1, BinFrequencyHz(119), TuningVerdict::Missed, nullptr, "E6 at bin 119, 59.77 Hz"},
      {2, BinFrequencyHz(179), TuningVerdict::Missed, nullptr, "A5 at bin 179, 89.90 Hz"},
      {2, BinFrequencyHz(239), TuningVerdict::Missed, nullptr, "A5 at bin 239, 120.04 Hz"},
      {3, BinFrequencyHz(319), TuningVerdict::Missed, nullptr, "D4 at bin 319, 160.22 Hz"},
      {5, BinFrequencyHz(398), TuningVerdict::Missed, nullptr, "H2 at bin 398, 199.89 Hz"},
      {5, BinFrequencyHz(518), TuningVerdict::Missed, nullptr, "H2 at bin 518, 260.16 Hz"},
      // Edge bins inside the window: the widest differences.
      {4, BinFrequencyHz(319), TuningVerdict::Tighten, " 35.7", "G3 at bin 319"},
      {4, BinFrequencyHz(438), TuningVerdict::Loosen, " 24.1", "G3 at bin 438"},
      {6, BinFrequencyHz(518), TuningVerdict::Tighten, " 69.3", "E1 at bin 518"},
      {6, BinFrequencyHz(796), TuningVerdict::Loosen, " 70.3", "E1 at bin 796"},
      // What the picker reports for silence or an empty window.
      {1, spectrum::NoFundamentalHz, TuningVerdict::Missed, nullptr, "no fundamental"},
  };
  for (const Case& c : cases) {
    const tuning::TuningResult result = tuning::ClassifyTuning(c.n, c.f);
    EXPECT_STREQ(VerdictName(result.Verdict), VerdictName(c.verdict)) << c.what;
    if (c.shown != nullptr) {
      EXPECT_GE(result.ShownHz, 0.0L) << c.what;
      EXPECT_EQ(tuning::FormatShownValue(result.ShownHz), c.shown) << c.what;
    }
  }
}

TEST(ClassifyTuningTest, PerfectShowsTheMeasurementNotTheTarget) {
  // 82.30 Hz lies inside E6's band, and shows a different tenth than the target 82.36 would.
  const tuning::TuningResult result = tuning::ClassifyTuning(1, 82.30L);
  EXPECT_EQ(result.Verdict, TuningVerdict::Perfect);
  EXPECT_EQ(tuning::FormatShownValue(result.ShownHz), " 82.3");
}

}  // namespace
