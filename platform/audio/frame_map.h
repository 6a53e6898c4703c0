// The tie between machine time and a capture device's frames: frame(t) = anchor_frame +
// (t - anchor_tick) * rate / 1193180, exact in 128-bit integers, with the fraction between two
// frames for interpolation. Pure: knows nothing of which frames have arrived.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace platform::audio {

struct FramePosition {
  int64_t frame = 0;    // the frame at or before the time; negative before the first one
  double fraction = 0;  // how far towards the next frame, in [0, 1)
};

class FrameMap {
 public:
  // Machine time `tick` falls on frame `frame` (which may lie before the first frame).
  void Anchor(Ticks tick, int64_t frame, uint32_t rate_hz);

  FramePosition At(Ticks tick) const;

  // The last machine time whose position lies before `frame`: the latest time that needs
  // nothing of `frame` or later, even for interpolation towards it. Clamped to 0.
  Ticks LastTickBefore(int64_t frame) const;

  uint32_t RateHz() const { return rate_hz_; }

 private:
  Ticks anchor_tick_ = 0;
  int64_t anchor_frame_ = 0;
  uint32_t rate_hz_ = 1;
};

}  // namespace platform::audio
