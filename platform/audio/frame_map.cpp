#include "platform/audio/frame_map.h"

#include <cassert>

namespace platform::audio {
namespace {

__extension__ using Wide = __int128;

// Division rounded towards minus infinity: machine times before the anchor lie on earlier
// frames, not on the anchor's.
Wide FloorDiv(Wide a, Wide b) {
  Wide q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

Wide CeilDiv(Wide a, Wide b) {
  return -FloorDiv(-a, b);
}

}  // namespace

void FrameMap::Anchor(Ticks tick, int64_t frame, uint32_t rate_hz) {
  assert(rate_hz > 0);
  anchor_tick_ = tick;
  anchor_frame_ = frame;
  rate_hz_ = rate_hz;
}

FramePosition FrameMap::At(Ticks tick) const {
  Wide scaled = (static_cast<Wide>(tick) - static_cast<Wide>(anchor_tick_)) * rate_hz_;
  Wide whole = FloorDiv(scaled, TimerClockHz);
  Wide rest = scaled - whole * TimerClockHz;
  return FramePosition{static_cast<int64_t>(anchor_frame_ + whole),
                       static_cast<double>(rest) / TimerClockHz};
}

Ticks FrameMap::LastTickBefore(int64_t frame) const {
  // frame(t) < frame  <=>  (t - anchor_tick) * rate < (frame - anchor_frame) * 1193180
  Wide span = (static_cast<Wide>(frame) - anchor_frame_) * TimerClockHz;
  Wide last = static_cast<Wide>(anchor_tick_) + CeilDiv(span, rate_hz_) - 1;
  if (last < 0) return 0;
  if (last > static_cast<Wide>(NoEvent)) return NoEvent;
  return static_cast<Ticks>(last);
}

}  // namespace platform::audio
