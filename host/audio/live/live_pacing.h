// The live input as the real-time clock's time base: while a live stream runs, the machine
// may reach a time only once the audio it needs has arrived, and it waits for that audio (on a
// descriptor the audio thread makes readable) instead of the wall clock. A stream that sends
// nothing for its silence limit while the machine waits is dead. Machine thread only (the
// pacer's); it sees the live capture through the LiveCapture it is given, nothing else. The
// fast clock uses none of this.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "board/clock.h"
#include "host/audio/live/live_capture.h"
#include "host/pacing/time_base.h"

namespace host::audio::live {

// The live input's audio as the real-time clock's time base. A machine that lags the audio by
// far more than the anchor's margin (a stopped process, a starved host) is let off the
// backlog: the anchor moves, the machine time does not. A wait watches the stream: no new
// frames for the stream's SilenceLimit of the time it watched marks the stream dead; a card
// that has had no conversion for a while lets its device go. A turn that comes much later than
// the loop sleeps (the process was stopped, or starved, and its audio thread with it) is not
// counted: the audio thread gets to catch up first.
class AudioTimeBase : public pacing::TimeBase {
 public:
  // Audio beyond what the machine needs before a wait ends: the machine wakes a few periods
  // at a time, not once a period, and runs on through the audio that has arrived. A wake-up
  // of the machine's thread costs about as much as the machine's own work for a period of
  // JACK's; the screen then follows the audio by up to this and a period (about 65 ms on
  // JACK's 1024 frames at 48 kHz). A key ends a wait at once.
  static constexpr std::chrono::milliseconds WakeSlack{60};
  // The wait's own timeout, beyond WakeSlack and a period: a stream that delivers wakes the
  // machine first.
  static constexpr std::chrono::milliseconds WatchInterval{100};
  static constexpr std::chrono::milliseconds MaxWatchedGap = 2 * WatchInterval;

  explicit AudioTimeBase(LiveCapture& capture) : capture_(capture) {}

  bool Paces(Clock::time_point now) override { return capture_.Paces(now); }
  void Upkeep(Clock::time_point now, board::Ticks machine_now) override;
  Clock::time_point HandOver(Clock::time_point now) override;
  void ForgiveLag(Clock::time_point now, board::Ticks machine_now) override;
  bool Reached(Clock::time_point now, board::Ticks until) override;
  board::Ticks ReachedTicks(Clock::time_point) override;
  void BeginWait(board::Ticks until, Clock::time_point now) override;
  WaitState Check(Clock::time_point now) override;
  // The loop sleeps no longer than this (the descriptor wakes it earlier).
  Clock::time_point WakeAt() const override;
  int WakeFd() override;
  void Woken() override;
  void EndWait() override;

 private:
  LiveCapture& capture_;
  board::Ticks until_ = 0;
  uint64_t needed_frames_ = 0;
  uint64_t seen_frames_ = 0;
  Clock::time_point last_check_{};
  Clock::duration silence_{};
  bool awaiting_ = false;  // a reset's opening holds the machine
  // Where the wall clock takes over after a wait that the stream's quiet ended: when the
  // silence began.
  std::optional<Clock::time_point> quiet_from_;
};

}  // namespace host::audio::live
