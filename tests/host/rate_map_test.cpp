#include "host/pacing/rate_map.h"

#include <gtest/gtest.h>

namespace host::pacing {
namespace {

constexpr uint32_t RateHz = 48000;

TEST(RateMap, MachineTimeFallsOnFramesAtTheDeviceRate) {
  struct Case {
    board::Ticks tick;
    int64_t frame;
    double fraction;
    const char* what;
  };
  constexpr board::Ticks AnchorTick = 1'000'000;
  constexpr int64_t AnchorFrame = 500;
  const Case cases[] = {
      {AnchorTick, AnchorFrame, 0.0, "the anchor itself"},
      {AnchorTick + board::TimerClockHz, AnchorFrame + RateHz, 0.0, "one second is 48000 frames"},
      {AnchorTick + 1, AnchorFrame, 48000.0 / board::TimerClockHz,
       "one tick is a small part of a frame"},
      // 290 ticks * 48000 / 1193180 = 11.66616...: a conversion every 290 ticks lands between
      // frames, never on the same one twice.
      {AnchorTick + 290, AnchorFrame + 11, 290.0 * 48000 / board::TimerClockHz - 11,
       "one sample period"},
      {AnchorTick - 1, AnchorFrame - 1, 1.0 - 48000.0 / board::TimerClockHz,
       "before the anchor: the frame before, not the anchor's"},
      {AnchorTick + board::Ticks{board::TimerClockHz} * 3600 * 24 * 365,
       AnchorFrame + int64_t{RateHz} * 3600 * 24 * 365, 0.0, "a year later, exact"},
  };
  RateMap map;
  map.Anchor(AnchorTick, AnchorFrame, RateHz);
  for (const Case& c : cases) {
    CountPosition p = map.At(c.tick);
    EXPECT_EQ(p.count, c.frame) << c.what;
    EXPECT_NEAR(FractionOf(p), c.fraction, 1e-12) << c.what;
  }
}

TEST(RateMap, LastTickBeforeAFrameIsTheExactBoundary) {
  struct Anchor {
    board::Ticks tick;
    int64_t frame;
    uint32_t rate_hz;
  };
  const Anchor anchors[] = {
      {0, 0, 48000}, {123'456, -720, 48000}, {999, 17, 44100}, {5, 3, 192000}, {77, 0, 8000}};
  const int64_t frames_ahead[] = {1, 2, 11, 12, 1000, 48000, 48001};
  for (const Anchor& a : anchors) {
    RateMap map;
    map.Anchor(a.tick, a.frame, a.rate_hz);
    for (int64_t ahead : frames_ahead) {
      int64_t frame = a.frame + ahead;
      board::Ticks last = map.LastTickBefore(frame);
      EXPECT_LT(map.At(last).count, frame) << a.rate_hz << " Hz, " << ahead << " frames ahead";
      EXPECT_GE(map.At(last + 1).count, frame)
          << a.rate_hz << " Hz, " << ahead << " frames ahead: one tick later needs the frame";
    }
  }
}

TEST(RateMap, LastTickBeforeIsClampedToTheStartOfTime) {
  RateMap map;
  map.Anchor(10, 1000, RateHz);
  EXPECT_EQ(map.LastTickBefore(0), 0u) << "a frame long before the anchor";
}

}  // namespace
}  // namespace host::pacing

namespace host::pacing {
namespace {

TEST(RateMap, LagIsForgivenOnlyBeyondTheLimitAndTheMargin) {
  struct Case {
    board::Ticks behind;
    board::Ticks margin;
    bool forgiven;
    const char* what;
  };
  const Case cases[] = {
      {0, 0, false, "in step"},
      {LagLimitTicks, 0, false, "at the limit: the machine catches up"},
      {LagLimitTicks + 1, 0, true, "beyond the limit"},
      {LagLimitTicks + 1, 1, false, "within the limit beyond a margin kept on purpose"},
  };
  constexpr board::Ticks MachineNow = 1'000'000;
  for (const Case& c : cases)
    EXPECT_EQ(LagToForgive(MachineNow, MachineNow + c.behind, c.margin), c.forgiven) << c.what;
  EXPECT_FALSE(LagToForgive(MachineNow, MachineNow - 1, 0)) << "a machine ahead lags nothing";
}

}  // namespace
}  // namespace host::pacing
