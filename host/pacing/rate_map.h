// The tie between machine time and a count that runs at its own rate (a capture device's
// frames, the wall clock's nanoseconds): count(t) = anchor_count + (t - anchor_tick) * rate /
// 1193180, exact in 128-bit integers, with the fraction between two counts. Also the one limit
// on how far a machine may lag what paces it before the lag is forgiven. Pure.
#pragma once

#include <cstdint>

#include "board/clock.h"

namespace host::pacing {

// A machine this far behind what paces it (the wall, or the audio that has arrived), beyond
// any margin it keeps on purpose, is let off the backlog instead of racing through it: the
// pacing's anchor moves, the machine time does not.
constexpr board::Ticks LagLimitTicks = board::TicksFromMs(100);

// Whether a machine at `machine_now`, whose pacing would let it reach `due`, lags by more than
// LagLimitTicks beyond `margin_ticks`.
constexpr bool LagToForgive(board::Ticks machine_now, board::Ticks due, board::Ticks margin_ticks) {
  return due > machine_now && due - machine_now > LagLimitTicks + margin_ticks;
}

struct CountPosition {
  int64_t count = 0;  // the count at or before the time; negative before the first one
  // How far towards the next count, exactly: in 1193180ths of a count, below 1193180. Kept
  // whole, so that a caller that needs only the count pays no division.
  uint32_t rest = 0;
};

// How far towards the next count, in [0, 1).
inline double FractionOf(CountPosition position) {
  return static_cast<double>(position.rest) / board::TimerClockHz;
}

// Where `ticks` of machine time from a start on count 0 fall at `rate_hz`: ticks * rate /
// 1193180, exactly, with the fraction towards the next count.
CountPosition PositionAt(board::Ticks ticks, uint64_t rate_hz);

// The machine ticks that `count` counts at `rate_hz` span, rounded down.
constexpr board::Ticks TicksFromCount(uint64_t count, uint64_t rate_hz) {
  return count * board::TimerClockHz / rate_hz;
}

class RateMap {
 public:
  // Machine time `tick` falls on count `count` (which may lie before the first one).
  void Anchor(board::Ticks tick, int64_t count, uint64_t rate_hz);

  // Every conversion of a live input maps its time: within 64 bits (hours of a stream at any
  // rate) the sums are done here, without the 128-bit library calls.
  CountPosition At(board::Ticks tick) const {
    int64_t span = 0, scaled = 0, count = 0;
    if (__builtin_sub_overflow(static_cast<int64_t>(tick), static_cast<int64_t>(anchor_tick_),
                               &span) ||
        rate_hz_ > static_cast<uint64_t>(INT64_MAX) ||
        __builtin_mul_overflow(span, static_cast<int64_t>(rate_hz_), &scaled) ||
        tick > static_cast<board::Ticks>(INT64_MAX) ||
        anchor_tick_ > static_cast<board::Ticks>(INT64_MAX))
      return WideAt(tick);
    constexpr int64_t Hz = board::TimerClockHz;
    int64_t whole = scaled / Hz;
    int64_t rest = scaled % Hz;
    if (rest < 0) {
      --whole;
      rest += Hz;
    }
    if (__builtin_add_overflow(anchor_count_, whole, &count)) return WideAt(tick);
    return CountPosition{count, static_cast<uint32_t>(rest)};
  }
  // The first count at or after machine time `tick` (At rounded up).
  int64_t CountAtOrAfter(board::Ticks tick) const;

  // The last machine time whose position lies before `count`: the latest time that needs
  // nothing of `count` or later, even for interpolation towards it. Clamped to 0 and NoEvent.
  board::Ticks LastTickBefore(int64_t count) const;
  // The last machine time whose count, rounded up, is at most `count`: the machine time due
  // once `count` is reached. Never before the anchor's tick.
  board::Ticks LastTickReaching(int64_t count) const;

  board::Ticks AnchorTick() const { return anchor_tick_; }
  int64_t AnchorCount() const { return anchor_count_; }
  uint64_t RateHz() const { return rate_hz_; }

 private:
  CountPosition WideAt(board::Ticks tick) const;  // At in 128 bits

  board::Ticks anchor_tick_ = 0;
  int64_t anchor_count_ = 0;
  uint64_t rate_hz_ = 1;
};

}  // namespace host::pacing
