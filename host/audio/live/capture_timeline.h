// Where the machine stands in a live capture: the frames that have arrived (a FrameRing the
// audio thread fills) and the anchor that maps machine time onto them. Decides what the
// machine may reach, what a conversion reads, and when the anchor must move (a backlog the
// machine cannot catch up on, frames overwritten). Single-threaded; knows nothing of devices.
#pragma once

#include <cstdint>

#include "board/clock.h"
#include "host/audio/frame_ring.h"
#include "host/pacing/rate_map.h"

namespace host::audio {

// How far ahead of the machine the audio must have arrived before the machine may go on: one
// service interval of the machine (1 ms) and its longest single operation (an image copy,
// 2 ms), with room, so that every conversion until the next pacing finds its frames.
constexpr board::Ticks PacingLookaheadTicks = board::TicksFromMs(5);

class CaptureTimeline {
 public:
  // A new stream at `rate_hz` whose frames arrive in `ring`; `margin_frames` is where an
  // anchor puts the machine behind the newest frame.
  void Start(const FrameRing* ring, uint32_t rate_hz, uint64_t margin_frames);

  // A new margin, for the next anchor and for the lag forgiven (a server that delivers in
  // long blocks leaves the machine a block behind after each one).
  void SetMargin(uint64_t margin_frames) { margin_frames_ = margin_frames; }

  // Machine time `at` falls `margin_frames` behind the newest frame; the frames before the
  // first one read as silence.
  void Anchor(board::Ticks at);

  // The converter's byte at machine time `at`, interpolated between the two frames around it.
  // A frame that has not arrived reads as the newest one (and counts as a late read); a frame
  // already overwritten moves the anchor to `at` first.
  uint8_t SampleAt(board::Ticks at);

  // The frame machine time `at` falls on (the first of the two a conversion reads); negative
  // before the first frame.
  int64_t FrameAt(board::Ticks at) const { return map_.At(at).count; }

  // The latest machine time the machine may reach: every frame a conversion needs up to
  // PacingLookaheadTicks after it has arrived.
  board::Ticks ReachedTicks() const;
  // The frame count at which ReachedTicks() reaches `until`.
  uint64_t FramesNeededFor(board::Ticks until) const;

  // Moves the anchor to `machine_now` when the machine lags the audio by more than
  // LagLimitTicks beyond the margin; true when it did.
  bool ForgiveLag(board::Ticks machine_now);
  // At a reset of the card: also moves the anchor when the machine has run ahead of the audio
  // (a clock that was not paced by it). True when it did.
  bool Realign(board::Ticks machine_now);

  uint64_t RateHz() const { return map_.RateHz(); }
  uint64_t Reanchors() const { return reanchors_; }  // not counting Start's first anchor
  uint64_t LateReads() const { return late_reads_; }

 private:
  float LevelOf(int64_t frame);
  // The level a read of the ring gave: a frame not yet arrived reads as the newest one.
  float LevelRead(FrameRead read, float level);

  const FrameRing* ring_ = nullptr;
  pacing::RateMap map_;  // machine time onto frame numbers
  uint64_t margin_frames_ = 0;
  uint64_t reanchors_ = 0;
  uint64_t late_reads_ = 0;
};

}  // namespace host::audio
