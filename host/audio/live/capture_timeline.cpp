#include "host/audio/live/capture_timeline.h"

#include <algorithm>
#include <cassert>

#include "host/audio/converter_level.h"

namespace host::audio {
namespace {

constexpr float SilentLevel = 0.0f;

}  // namespace

void CaptureTimeline::Start(const FrameRing* ring, uint32_t rate_hz, uint64_t margin_frames) {
  assert(ring != nullptr && rate_hz > 0);
  ring_ = ring;
  margin_frames_ = margin_frames;
  reanchors_ = 0;
  late_reads_ = 0;
  map_.Anchor(0, 0, rate_hz);
}

void CaptureTimeline::Anchor(board::Ticks at) {
  int64_t newest = static_cast<int64_t>(ring_->Written());
  map_.Anchor(at, newest - static_cast<int64_t>(margin_frames_), map_.RateHz());
}

float CaptureTimeline::LevelOf(int64_t frame) {
  if (frame < 0) return SilentLevel;
  float level = SilentLevel;
  FrameRead read = ring_->Read(static_cast<uint64_t>(frame), level);
  return LevelRead(read, level);
}

float CaptureTimeline::LevelRead(FrameRead read, float level) {
  switch (read) {
    case FrameRead::Arrived:
      return level;
    case FrameRead::NotYet: {
      ++late_reads_;
      uint64_t written = ring_->Written();
      if (written == 0 || ring_->Read(written - 1, level) != FrameRead::Arrived) return SilentLevel;
      return level;
    }
    case FrameRead::Overwritten:
      break;
  }
  return SilentLevel;
}

uint8_t CaptureTimeline::SampleAt(board::Ticks at) {
  pacing::CountPosition position = map_.At(at);
  // The frame's one read tells both whether the anchor must move and, most often, its level.
  double here = SilentLevel;
  if (position.count >= 0) {
    float level = SilentLevel;
    FrameRead read = ring_->Read(static_cast<uint64_t>(position.count), level);
    if (read == FrameRead::Overwritten) {
      Anchor(at);
      ++reanchors_;
      position = map_.At(at);
      here = LevelOf(position.count);
    } else {
      here = LevelRead(read, level);
    }
  }
  if (position.rest == 0) return ConverterByte(here);
  double next = LevelOf(position.count + 1);
  return ConverterByte(here + (next - here) * pacing::FractionOf(position));
}

board::Ticks CaptureTimeline::ReachedTicks() const {
  // Interpolation at t needs frame(t) + 1: the time must lie before the newest frame.
  int64_t newest = static_cast<int64_t>(ring_->Written()) - 1;
  board::Ticks last = map_.LastTickBefore(newest);
  return last > PacingLookaheadTicks ? last - PacingLookaheadTicks : 0;
}

uint64_t CaptureTimeline::FramesNeededFor(board::Ticks until) const {
  if (until >= board::NoEvent - PacingLookaheadTicks) return UINT64_MAX;
  pacing::CountPosition position = map_.At(until + PacingLookaheadTicks);
  // frame + 1 must have arrived: a count of frame + 2.
  return position.count + 2 <= 0 ? 0 : static_cast<uint64_t>(position.count + 2);
}

bool CaptureTimeline::ForgiveLag(board::Ticks machine_now) {
  board::Ticks margin_ticks = pacing::TicksFromCount(margin_frames_, map_.RateHz());
  if (!pacing::LagToForgive(machine_now, ReachedTicks(), margin_ticks)) return false;
  Anchor(machine_now);
  ++reanchors_;
  return true;
}

bool CaptureTimeline::Realign(board::Ticks machine_now) {
  if (ForgiveLag(machine_now)) return true;
  if (FramesNeededFor(machine_now) <= ring_->Written()) return false;
  Anchor(machine_now);
  ++reanchors_;
  return true;
}

}  // namespace host::audio
