// The live input as the real-time clock's time base: while a live stream runs, the machine
// may reach a time only once the audio it needs has arrived, and it waits for that audio (on a
// descriptor the audio thread makes readable) instead of the wall clock. A stream that sends
// nothing for StallLimit while the machine waits is dead. The fast clock uses none of this.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/clock.h"
#include "platform/time_base.h"

namespace platform::audio::live {

using WallClock = TimeBase::Clock;

// A stream is dead after sending nothing for well over the longest wait between two of its
// deliveries, and never sooner than StallLimit: a server that delivers every 20 ms is found
// dead in a quarter of a second, one that delivers in 2 s blocks is heard. Until a stream has
// run for WarmUp, it has not shown its blocks yet and gets FirstArrivalLimit.
constexpr std::chrono::milliseconds StallLimit{250};
constexpr std::chrono::milliseconds FirstArrivalLimit{2500};
constexpr std::chrono::milliseconds WarmUp{2500};
constexpr std::chrono::milliseconds LongestSilenceLimit{8000};
constexpr int SilenceGapFactor = 3;

// The silence allowed to a stream that has delivered (`arrived`) since `since_first`, its
// longest wait between two deliveries being `longest_gap`.
WallClock::duration SilenceLimit(bool arrived, WallClock::duration since_first,
                                 WallClock::duration longest_gap);

// A live stream runs: the audio, not the wall clock, paces the real-time machine.
bool Pacing();
// The latest machine time the audio that has arrived lets the machine reach.
Ticks ReachedTicks();

// The live input's audio as the real-time clock's time base. A machine that lags the audio by
// far more than the anchor's margin (a stopped process, a starved host) is let off the
// backlog: the anchor moves, the machine time does not. A wait watches the stream: no new
// frames for the stream's SilenceLimit of the time it watched marks the stream dead; a card
// that has had no conversion for a while lets its device go. A turn that comes much later than
// the loop sleeps (the process was stopped, or starved, and its audio thread with it) is not
// counted: the audio thread gets to catch up first.
class AudioTimeBase : public TimeBase {
 public:
  static constexpr std::chrono::milliseconds WatchInterval{50};
  static constexpr std::chrono::milliseconds MaxWatchedGap = 2 * WatchInterval;

  bool Paces() override { return Pacing(); }
  void ForgiveLag(Clock::time_point now, Ticks machine_now) override;
  bool Reached(Clock::time_point now, Ticks until) override;
  Ticks ReachedTicks(Clock::time_point) override { return live::ReachedTicks(); }
  void BeginWait(Ticks until, Clock::time_point now) override;
  WaitState Check(Clock::time_point now) override;
  // The loop sleeps no longer than this (the descriptor wakes it earlier).
  Clock::time_point WakeAt() const override;
  int WakeFd() override;
  void Woken() override;
  void EndWait() override;

 private:
  Ticks until_ = 0;
  uint64_t needed_frames_ = 0;
  uint64_t seen_frames_ = 0;
  Clock::time_point last_check_{};
  Clock::duration silence_{};
  bool awaiting_ = false;  // a reset's opening holds the machine
};

// The one audio time base of the process.
TimeBase& Audio();

// What the benchmark reports about the live stream since it was first opened.
struct PacingCounters {
  uint64_t reanchors = 0;   // the anchor moved: frames lost, or a lag let off
  uint64_t late_reads = 0;  // conversions that found their frame not yet arrived
  uint64_t frames = 0;      // frames the current stream delivered
  uint32_t rate_hz = 0;     // the current stream's rate
};
PacingCounters Counters();

}  // namespace platform::audio::live
