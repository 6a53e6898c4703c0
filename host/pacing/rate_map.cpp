#include "host/pacing/rate_map.h"

#include <cassert>
#include <cstdint>

namespace host::pacing {
namespace {

__extension__ using Wide = __int128;

// Division rounded towards minus infinity: machine times before the anchor lie on earlier
// counts, not on the anchor's.
Wide FloorDiv(Wide a, Wide b) {
  // A conversion maps its time on every sample: within a 64-bit span (hours of a stream) the
  // division is done in 64 bits, a library call fewer, with the same result.
  if (a >= INT64_MIN && a <= INT64_MAX && b > 0 && b <= INT64_MAX) {
    int64_t n = static_cast<int64_t>(a), d = static_cast<int64_t>(b);
    int64_t q = n / d;
    return (n % d != 0 && n < 0) ? q - 1 : q;
  }
  Wide q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

Wide CeilDiv(Wide a, Wide b) {
  return -FloorDiv(-a, b);
}

board::Ticks ClampedTicks(Wide ticks) {
  if (ticks < 0) return 0;
  if (ticks > static_cast<Wide>(board::NoEvent)) return board::NoEvent;
  return static_cast<board::Ticks>(ticks);
}

}  // namespace

void RateMap::Anchor(board::Ticks tick, int64_t count, uint64_t rate_hz) {
  assert(rate_hz > 0);
  anchor_tick_ = tick;
  anchor_count_ = count;
  rate_hz_ = rate_hz;
}

CountPosition RateMap::WideAt(board::Ticks tick) const {
  Wide scaled = (static_cast<Wide>(tick) - static_cast<Wide>(anchor_tick_)) * rate_hz_;
  Wide whole = FloorDiv(scaled, board::TimerClockHz);
  Wide rest = scaled - whole * board::TimerClockHz;
  return CountPosition{static_cast<int64_t>(anchor_count_ + whole), static_cast<uint32_t>(rest)};
}

int64_t RateMap::CountAtOrAfter(board::Ticks tick) const {
  Wide scaled = (static_cast<Wide>(tick) - static_cast<Wide>(anchor_tick_)) * rate_hz_;
  return static_cast<int64_t>(anchor_count_ + CeilDiv(scaled, board::TimerClockHz));
}

board::Ticks RateMap::LastTickBefore(int64_t count) const {
  // count(t) < count  <=>  (t - anchor_tick) * rate < (count - anchor_count) * 1193180
  Wide span = (static_cast<Wide>(count) - anchor_count_) * board::TimerClockHz;
  return ClampedTicks(static_cast<Wide>(anchor_tick_) + CeilDiv(span, rate_hz_) - 1);
}

board::Ticks RateMap::LastTickReaching(int64_t count) const {
  // ceil((t - anchor_tick) * rate / 1193180) <= count - anchor_count
  Wide span = (static_cast<Wide>(count) - anchor_count_) * board::TimerClockHz;
  if (span <= 0) return anchor_tick_;
  return ClampedTicks(static_cast<Wide>(anchor_tick_) + FloorDiv(span, rate_hz_));
}

CountPosition PositionAt(board::Ticks ticks, uint64_t rate_hz) {
  RateMap map;
  map.Anchor(0, 0, rate_hz);
  return map.At(ticks);
}

}  // namespace host::pacing
