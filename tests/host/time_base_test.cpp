/*
 * Pins down the mapping between the host's clock and machine ticks. Anchor ties one wall time to
 * one tick and has to come before the queries. MachineAt then rounds down to a tick, WallAt gives
 * the earliest wall time of a tick, and ForgiveLag shifts the mapping when the machine has fallen
 * too far behind.
 */
#include "host/pacing/time_base.h"

#include <gtest/gtest.h>

namespace host::pacing {
namespace {

using namespace std::chrono_literals;
using Clock = WallTimeBase::Clock;

// Neither origin is zero, so a result that forgot to add the anchor's own offset would not match.
const Clock::time_point Origin = Clock::time_point{} + 1000s;
constexpr board::Ticks OriginTicks = 5000;

void Anchor(WallTimeBase& map) {
  map.Anchor(Origin, OriginTicks);
}

TEST(WallTimeBase, MachineTimeRunsAtTheTimerClockRate) {
  struct Case {
    Clock::duration after;
    board::Ticks expected;
    const char* what;
  };
  const Case cases[] = {
      {0s, OriginTicks, "the anchor itself"},
      {1s, OriginTicks + board::TimerClockHz, "one second is 1193180 ticks"},
      {1ms, OriginTicks + board::TimerClockHz / 1000, "one millisecond, rounded down"},
      {-1s, OriginTicks, "before the anchor the clock stands at the anchor"},
      {24h * 365 * 10, OriginTicks + board::Ticks{board::TimerClockHz} * 3600 * 24 * 365 * 10,
       "ten years without overflow"},
  };
  WallTimeBase map;
  Anchor(map);
  // One millisecond is 1193.18 ticks and gives 1193. Ten years in nanoseconds times the clock rate
  // is about 3.8e23, far beyond 64 bits, so the conversion cannot simply multiply first in that
  // width.
  for (const Case& c : cases) EXPECT_EQ(map.MachineAt(Origin + c.after), c.expected) << c.what;
}

TEST(WallTimeBase, WallTimeOfATickMapsBackToThatTick) {
  WallTimeBase map;
  Anchor(map);
  const board::Ticks ahead[] = {
      0, 1, 2, 838, board::TimerClockHz - 1, board::TimerClockHz, board::TimerClockHz * 3600 + 7};
  for (board::Ticks t : ahead) {
    // A tick lasts about 838.1 ns, so WallAt has to round up: at 838 ns the machine is still on
    // tick 0, and tick 1 is first seen at 839 ns.
    Clock::time_point wall = map.WallAt(OriginTicks + t);
    EXPECT_EQ(map.MachineAt(wall), OriginTicks + t) << t << " ticks ahead";
    // Tick 0 is the exception, because before the anchor the clock stands still and still reads
    // OriginTicks.
    EXPECT_LT(map.MachineAt(wall - 1ns), OriginTicks + t + (t == 0 ? 1 : 0))
        << "the wall time found is the first one for " << t << " ticks ahead";
  }
  EXPECT_EQ(map.WallAt(OriginTicks + board::TimerClockHz), Origin + 1s);
}

TEST(WallTimeBase, NoEventIsNever) {
  WallTimeBase map;
  Anchor(map);
  EXPECT_EQ(map.WallAt(board::NoEvent), Clock::time_point::max());
}

TEST(WallTimeBase, LagBeyondTheLimitIsForgiven) {
  struct Case {
    Clock::duration wall_after;
    board::Ticks machine_ahead;
    board::Ticks expected_due;
    const char* what;
  };
  const board::Ticks max_lag_ticks = LagLimitTicks;
  const Case cases[] = {
      {50ms, 0, OriginTicks + board::TimerClockHz / 20, "a small lag is kept, to be caught up"},
      {10s, 0, OriginTicks + max_lag_ticks, "a long stop leaves only the limit to catch up"},
      {10s, board::TimerClockHz * 10, OriginTicks + board::TimerClockHz * 10,
       "no lag, nothing changes"},
  };
  for (const Case& c : cases) {
    WallTimeBase map;
    Anchor(map);
    Clock::time_point wall = Origin + c.wall_after;
    // The second argument is where the machine is now. After a 10 s stop the due time drops to
    // that tick plus the limit.
    map.ForgiveLag(wall, OriginTicks + c.machine_ahead);
    EXPECT_EQ(map.MachineAt(wall), c.expected_due) << c.what;
    EXPECT_EQ(map.MachineAt(wall + 1s), c.expected_due + board::TimerClockHz)
        << c.what << ": the rate stays the same";
  }
}

}  // namespace
}  // namespace host::pacing
