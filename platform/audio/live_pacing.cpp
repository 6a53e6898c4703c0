#include "platform/audio/live_pacing.h"

#include <algorithm>

#include "platform/audio/live_state.h"

namespace platform::audio::live {

WallClock::duration SilenceLimit(bool arrived, WallClock::duration since_first,
                                 WallClock::duration longest_gap) {
  if (!arrived || since_first < WarmUp) return FirstArrivalLimit;
  WallClock::duration limit = SilenceGapFactor * longest_gap;
  return std::clamp<WallClock::duration>(limit, StallLimit, LongestSilenceLimit);
}

bool Pacing() {
  state::CloseIfIdle();
  return state::Running() != nullptr;
}

bool Reached(Ticks until) {
  CaptureTimeline* timeline = state::Running();
  return timeline == nullptr || state::Written() >= timeline->FramesNeededFor(until);
}

Ticks ReachedTicks() {
  CaptureTimeline* timeline = state::Running();
  return timeline == nullptr ? 0 : timeline->ReachedTicks();
}

void ForgiveLag(Ticks machine_now) {
  state::AdaptMargin();
  if (CaptureTimeline* timeline = state::Running()) timeline->ForgiveLag(machine_now);
}

AudioWait::AudioWait(Ticks until, WallClock::time_point now) : last_check_(now) {
  CaptureTimeline* timeline = state::Running();
  needed_frames_ = timeline == nullptr ? 0 : timeline->FramesNeededFor(until);
  // Armed before the count is first read (in Check), so no frame slips between the two.
  state::Wakeup().Arm(needed_frames_);
  seen_frames_ = state::Written();
}

AudioWait::~AudioWait() {
  state::Wakeup().Disarm();
}

AudioWait::State AudioWait::Check(WallClock::time_point now) {
  if (state::CloseIfIdle() || state::Running() == nullptr) return State::Died;
  uint64_t written = state::Written();
  if (written >= needed_frames_) return State::Reached;
  WallClock::duration gap = now - last_check_;
  last_check_ = now;
  if (written != seen_frames_) {
    seen_frames_ = written;
    silence_ = WallClock::duration::zero();
  } else if (gap <= MaxWatchedGap) {
    silence_ += gap;
    if (silence_ >= state::SilenceAllowed()) {
      state::MarkDead("stopped delivering audio");
      return State::Died;
    }
  }
  return State::Waiting;
}

int WakeFd() {
  return state::Wakeup().Fd();
}

void DrainWakeups() {
  state::Wakeup().Drain();
}

}  // namespace platform::audio::live
