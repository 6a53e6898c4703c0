// The real-time clock's pacing: the machine waits for a second time base (a live input's
// audio, which the app hands over) while that one paces, for the wall clock otherwise, and
// goes back to the wall the moment the other stops. A key that waits while the program tests
// for keys lets the machine go on by the wall clock, whatever the audio does, so that the
// program sees it at once; a program that computes or captures keeps waiting for its audio.
// What a front end does while it waits (signals, keys, drawing) comes in through WaitHooks, so
// tests and benchmarks drive the very same pacing without a terminal.
#pragma once

#include <poll.h>

#include <chrono>
#include <span>

#include "board/clock.h"
#include "host/pacing/key_tests.h"
#include "host/pacing/time_base.h"

namespace host::pacing {

// Sleeps until one of `fds` is ready or `wake` has come (time_point::max(): no limit); what
// ppoll answers: how many are ready, 0 at `wake`, -1 when a signal or an error cut it short.
// A negative descriptor is skipped.
int PollUntil(std::span<pollfd> fds, std::chrono::steady_clock::time_point wake);

struct WaitHooks {
  using Clock = std::chrono::steady_clock;
  // Each turn of a wait: services the front end; true ends the wait (with `until_key`, a key
  // has arrived). Null: nothing to service.
  bool (*attend)(Clock::time_point now, bool until_key) = nullptr;
  // Sleeps until `wake` (time_point::max() for no limit), or until `audio_fd` (when not -1)
  // or one of the front end's own descriptors is readable; true when `audio_fd` is. Null:
  // sleeps on `audio_fd` alone.
  bool (*sleep)(Clock::time_point wake, int audio_fd) = nullptr;
};

class Pacer {
 public:
  using Clock = std::chrono::steady_clock;

  // Machine time `machine` is now, at wall time `wall`; `other` (may be null) paces instead
  // of the wall whenever it says so.
  void Start(Clock::time_point wall, board::Ticks machine, const WaitHooks& hooks, TimeBase* other);

  // The front end's `pace` and `idle`: the machine, at Now(), is about to go on to `until`.
  void Pace(board::Ticks until);
  void Idle(board::Ticks until);

  // The process was stopped and goes on: the machine takes up the wall clock from where it is,
  // without racing through the time it was stopped.
  void Resume();

 private:
  TimeBase& Base(Clock::time_point now);
  // A turn's start at `now`: the other base's upkeep, the base that paces, its lag forgiven.
  TimeBase& BeginTurn(Clock::time_point now);
  bool KeyWaitsForProgram() const;
  void Wait(TimeBase& base, board::Ticks until, bool until_key);
  bool Sleep(Clock::time_point wake, int audio_fd) const;

  WallTimeBase wall_;
  TimeBase* other_ = nullptr;
  bool other_paced_ = false;
  KeyTestWatch key_tests_;  // the program's key tests, looked at each Pace
  bool polling_ = false;    // it tested for keys between the last two Paces
  WaitHooks hooks_;
};

}  // namespace host::pacing
