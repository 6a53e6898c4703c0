#include "host/audio/live/live_pacing.h"

#include <algorithm>
#include <utility>

namespace host::audio::live {

void AudioTimeBase::Upkeep(Clock::time_point now, board::Ticks machine_now) {
  capture_.Upkeep(now, machine_now);
}

AudioTimeBase::Clock::time_point AudioTimeBase::HandOver(Clock::time_point now) {
  return std::exchange(quiet_from_, std::nullopt).value_or(now);
}

void AudioTimeBase::ForgiveLag(Clock::time_point, board::Ticks machine_now) {
  if (CaptureTimeline* timeline = capture_.Running()) timeline->ForgiveLag(machine_now);
}

board::Ticks AudioTimeBase::ReachedTicks(Clock::time_point) {
  CaptureTimeline* timeline = capture_.Running();
  return timeline == nullptr ? 0 : timeline->ReachedTicks();
}

bool AudioTimeBase::Reached(Clock::time_point now, board::Ticks until) {
  if (capture_.HoldsMachine(now)) return false;
  CaptureTimeline* timeline = capture_.Running();
  return timeline == nullptr || capture_.Written() >= timeline->FramesNeededFor(until);
}

void AudioTimeBase::BeginWait(board::Ticks until, Clock::time_point now) {
  until_ = until;
  last_check_ = now;
  quiet_from_.reset();
  awaiting_ = capture_.HoldsMachine(now);
  silence_ = Clock::duration::zero();
  CaptureTimeline* timeline = capture_.Running();
  needed_frames_ = timeline == nullptr ? 0 : timeline->FramesNeededFor(until);
  // Armed before the count is first read (in Check), so no frame slips between the two:
  // WakeSlack beyond what is needed, and at least a period, however finely the server splits
  // its deliveries.
  if (FrameRing* ring = capture_.Ring()) {
    uint64_t slack = capture_.PeriodFrames();
    if (timeline != nullptr)
      slack = std::max<uint64_t>(slack, timeline->RateHz() * WakeSlack.count() / 1000);
    ring->Arm(needed_frames_ > UINT64_MAX - slack ? UINT64_MAX : needed_frames_ + slack);
  }
  seen_frames_ = capture_.Written();
}

void AudioTimeBase::EndWait() {
  if (FrameRing* ring = capture_.Ring()) ring->Disarm();
}

AudioTimeBase::Clock::time_point AudioTimeBase::WakeAt() const {
  // Silence is looked at again when it would make the stream quiet (once, within a capture).
  Clock::duration interval = WatchInterval;
  if (silence_ < QuietLimit) interval = std::min<Clock::duration>(interval, QuietLimit - silence_);
  Clock::time_point watch = last_check_ + interval;
  return awaiting_ ? std::min(watch, capture_.HoldUntil()) : watch;
}

int AudioTimeBase::WakeFd() {
  if (awaiting_) return capture_.HoldFd();
  FrameRing* ring = capture_.Ring();
  return ring == nullptr ? -1 : ring->WakeFd();
}

void AudioTimeBase::Woken() {
  if (FrameRing* ring = capture_.Ring()) ring->DrainWakeups();
}

pacing::TimeBase::WaitState AudioTimeBase::Check(Clock::time_point now) {
  // A reset's opening holds the machine (its front end alive)
  // until it is done or given up; then the wait goes on on the audio there is.
  bool held = awaiting_;
  if (capture_.HoldsMachine(now)) {
    awaiting_ = true;
    last_check_ = now;
    return WaitState::Waiting;
  }
  if (held) BeginWait(until_, now);
  // The wait goes on while no conversion comes: as far as the audio lets the machine go.
  if (capture_.CloseIfIdle(std::min(until_, ReachedTicks(now))) || capture_.Running() == nullptr)
    return WaitState::Ended;
  uint64_t written = capture_.Written();
  if (written >= needed_frames_) return WaitState::Reached;
  Clock::duration gap = now - last_check_;
  last_check_ = now;
  if (written != seen_frames_) {
    seen_frames_ = written;
    silence_ = Clock::duration::zero();
  } else if (gap <= MaxWatchedGap) {
    silence_ += gap;
    // Outside a capture the machine goes on by the wall clock, from where the audio left it.
    if (silence_ >= QuietLimit && !capture_.Capturing()) {
      quiet_from_ = now - silence_;
      capture_.GoQuiet(silence_);
      return WaitState::Ended;
    }
    if (silence_ >= capture_.SilenceAllowed()) {
      capture_.MarkDead("stopped delivering audio");
      return WaitState::Ended;
    }
  }
  return WaitState::Waiting;
}

}  // namespace host::audio::live
