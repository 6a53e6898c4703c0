#include "platform/terminal/wall_clock_map.h"

namespace platform::terminal {
namespace {

using Nanoseconds = std::chrono::nanoseconds;
constexpr int64_t NsPerSecond = 1'000'000'000;

// Beyond this many seconds ahead a machine time is as good as never.
constexpr Ticks FarAheadSeconds = Ticks{1} << 32;

// Whole seconds and the remainder are converted apart so that neither product can overflow.
Ticks TicksOf(Nanoseconds elapsed) {
  int64_t ns = elapsed.count();
  if (ns <= 0) return 0;
  Ticks seconds = static_cast<Ticks>(ns / NsPerSecond);
  Ticks rest = static_cast<Ticks>(ns % NsPerSecond);
  return seconds * TimerClockHz + rest * TimerClockHz / NsPerSecond;
}

// Rounded up, so that the wall time found for a tick maps back to that tick, not the one before.
Nanoseconds DurationOf(Ticks ticks) {
  Ticks seconds = ticks / TimerClockHz;
  Ticks rest = ticks % TimerClockHz;
  return Nanoseconds(static_cast<int64_t>(seconds) * NsPerSecond +
                     static_cast<int64_t>((rest * NsPerSecond + TimerClockHz - 1) / TimerClockHz));
}

}  // namespace

void WallClockMap::Anchor(Clock::time_point wall, Ticks machine) {
  origin_ = wall;
  origin_ticks_ = machine;
}

Ticks WallClockMap::MachineAt(Clock::time_point wall) const {
  return origin_ticks_ + TicksOf(wall - origin_);
}

WallClockMap::Clock::time_point WallClockMap::WallAt(Ticks machine) const {
  if (machine <= origin_ticks_) return origin_;
  Ticks ahead = machine - origin_ticks_;
  if (ahead / TimerClockHz >= FarAheadSeconds) return Clock::time_point::max();
  return origin_ + std::chrono::duration_cast<Clock::duration>(DurationOf(ahead));
}

void WallClockMap::ForgiveLag(Clock::time_point wall, Ticks machine_now) {
  if (wall - MaxLag < origin_) return;
  Ticks allowed = machine_now + TicksOf(MaxLag);
  if (MachineAt(wall) > allowed) Anchor(wall, allowed);
}

}  // namespace platform::terminal
