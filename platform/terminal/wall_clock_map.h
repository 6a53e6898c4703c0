// The tie between machine time and the wall clock for a machine paced to real time: machine
// tick t falls due at origin + (t - origin_ticks) / 1193180 s. A machine that falls far behind
// the wall (a long host computation, a stopped process) is let off the debt beyond MaxLag
// rather than racing through it. Pure: the caller passes the wall time.
#pragma once

#include <chrono>

#include "platform/clock.h"

namespace platform::terminal {

class WallClockMap {
 public:
  using Clock = std::chrono::steady_clock;

  // More lag than this is forgiven: the machine may run fast for at most this long to catch up.
  static constexpr std::chrono::milliseconds MaxLag{100};

  // Machine time `machine` is now, at wall time `wall`.
  void Anchor(Clock::time_point wall, Ticks machine);

  // The machine time that is due at `wall` (never before the anchor).
  Ticks MachineAt(Clock::time_point wall) const;

  // The first wall time at which `machine` is due; time_point::max() for times too far ahead
  // to matter (NoEvent among them).
  Clock::time_point WallAt(Ticks machine) const;

  // Moves the anchor when the machine, at `machine_now`, lags the wall by more than MaxLag.
  void ForgiveLag(Clock::time_point wall, Ticks machine_now);

 private:
  Clock::time_point origin_{};
  Ticks origin_ticks_ = 0;
};

}  // namespace platform::terminal
