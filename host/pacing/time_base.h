// What paces a machine that runs in real time: the wall clock, or while a live input runs, the
// audio that has arrived. A pacer asks its time base how far the machine may go, and waits on
// it with the front end's other descriptors; the app chooses the bases, so that the front end
// knows nothing of where the time comes from. The wall clock's base is here too.
#pragma once

#include <chrono>

#include "board/clock.h"
#include "host/pacing/rate_map.h"

namespace host::pacing {

class TimeBase {
 public:
  using Clock = std::chrono::steady_clock;
  enum class WaitState { Waiting, Reached, Ended };

  virtual ~TimeBase() = default;

  // The base's own upkeep, on every turn of the pacer whether this base paces or not, before
  // anything else is asked (a live input moves its retries on here).
  virtual void Upkeep(Clock::time_point /*now*/, board::Ticks /*machine_now*/) {}
  // Whether this base paces the machine at `now` (the wall always; the audio while a stream
  // runs). Asks only: no side effect.
  virtual bool Paces(Clock::time_point now) = 0;
  // A machine at `machine_now` that lags by more than LagLimitTicks is let off the backlog.
  virtual void ForgiveLag(Clock::time_point now, board::Ticks machine_now) = 0;
  // Whether the machine may go on to `until` at once.
  virtual bool Reached(Clock::time_point now, board::Ticks until) = 0;
  // The latest machine time the machine may reach now.
  virtual board::Ticks ReachedTicks(Clock::time_point now) = 0;
  // Asked once when this base stops pacing at `now`: the wall time the machine stands at, from
  // which the wall clock takes over (a base that held the machine for a moment before it let
  // go gives the moment it began, so that the machine makes up that much).
  virtual Clock::time_point HandOver(Clock::time_point now) { return now; }

  // One wait at a time for the machine to reach `until`: Check on every turn of the waiting
  // loop (Ended: this base no longer paces); the loop sleeps until WakeAt(), or until WakeFd()
  // (when not -1) is readable, and then calls Woken().
  virtual void BeginWait(board::Ticks until, Clock::time_point now) = 0;
  virtual WaitState Check(Clock::time_point now) = 0;
  virtual Clock::time_point WakeAt() const = 0;
  virtual int WakeFd() { return -1; }
  virtual void Woken() {}
  virtual void EndWait() {}
};

// Machine tick t falls due at origin + (t - origin_ticks) / 1193180 s: a RateMap onto the
// steady clock's nanoseconds. A machine that falls far behind the wall (a long host
// computation, a stopped process) keeps only LagLimitTicks of the debt.
class WallTimeBase : public TimeBase {
 public:
  // The machine may run this far ahead of the wall before it sleeps: one sleep per slack
  // rather than one per millisecond of machine time, which a person notices neither in the
  // keys nor on the screen, and which saves the host a thousand wakeups a second.
  static constexpr std::chrono::milliseconds Slack{8};

  // Machine time `machine` is now, at wall time `wall`.
  void Anchor(Clock::time_point wall, board::Ticks machine);
  // The machine time that is due at `wall` (never before the anchor).
  board::Ticks MachineAt(Clock::time_point wall) const;
  // The first wall time at which `machine` is due; time_point::max() for times too far ahead
  // to matter (NoEvent among them).
  Clock::time_point WallAt(board::Ticks machine) const;

  bool Paces(Clock::time_point) override { return true; }
  void ForgiveLag(Clock::time_point now, board::Ticks machine_now) override;
  bool Reached(Clock::time_point now, board::Ticks until) override;
  board::Ticks ReachedTicks(Clock::time_point now) override { return MachineAt(now); }
  void BeginWait(board::Ticks until, Clock::time_point) override { deadline_ = WallAt(until); }
  WaitState Check(Clock::time_point now) override;
  Clock::time_point WakeAt() const override { return deadline_; }

 private:
  RateMap map_;  // machine time onto the steady clock's nanoseconds
  Clock::time_point deadline_{};
};

}  // namespace host::pacing
