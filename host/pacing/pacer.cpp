#include "host/pacing/pacer.h"

#include <time.h>

#include <algorithm>

#include "board/keyboard.h"

namespace host::pacing {
namespace {

timespec TimespecOf(std::chrono::steady_clock::duration left) {
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
  auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds);
  return timespec{static_cast<time_t>(seconds.count()), static_cast<long>(nanoseconds.count())};
}

bool SleepOnAudio(Pacer::Clock::time_point wake, int audio_fd) {
  pollfd fd{audio_fd, POLLIN, 0};
  return PollUntil({&fd, 1}, wake) > 0 && (fd.revents & POLLIN);
}

}  // namespace

int PollUntil(std::span<pollfd> fds, std::chrono::steady_clock::time_point wake) {
  using Clock = std::chrono::steady_clock;
  timespec timeout{};
  const timespec* timeout_or_forever = nullptr;
  if (wake != Clock::time_point::max()) {
    timeout = TimespecOf(std::max(Clock::duration::zero(), wake - Clock::now()));
    timeout_or_forever = &timeout;
  }
  return ppoll(fds.data(), fds.size(), timeout_or_forever, nullptr);
}

void Pacer::Start(Clock::time_point wall, board::Ticks machine, const WaitHooks& hooks,
                  TimeBase* other) {
  wall_.Anchor(wall, machine);
  other_ = other;
  other_paced_ = false;
  hooks_ = hooks;
}

// The base that paces now. When the other stops doing so (the audio died), the wall clock
// takes over from the moment the other hands over, not from where the wall was left: the
// machine must not race to catch up on time the other already paced.
TimeBase& Pacer::Base(Clock::time_point now) {
  bool other = other_ != nullptr && other_->Paces(now) && !KeyWaitsForProgram();
  if (other_paced_ && !other) wall_.Anchor(other_->HandOver(now), board::Now());
  other_paced_ = other;
  return other ? *other_ : wall_;
}

bool Pacer::KeyWaitsForProgram() const {
  return polling_ && board::keyboard::Available();
}

bool Pacer::Sleep(Clock::time_point wake, int audio_fd) const {
  return hooks_.sleep ? hooks_.sleep(wake, audio_fd) : SleepOnAudio(wake, audio_fd);
}

void Pacer::Wait(TimeBase& base, board::Ticks until, bool until_key) {
  base.BeginWait(until, Clock::now());
  for (;;) {
    Clock::time_point now = Clock::now();
    if (hooks_.attend && hooks_.attend(now, until_key)) break;
    if (&base == other_ && KeyWaitsForProgram()) break;
    if (base.Check(now) != TimeBase::WaitState::Waiting) break;
    if (Sleep(base.WakeAt(), base.WakeFd())) base.Woken();
  }
  base.EndWait();
}

TimeBase& Pacer::BeginTurn(Clock::time_point now) {
  if (other_ != nullptr) other_->Upkeep(now, board::Now());
  TimeBase& base = Base(now);
  base.ForgiveLag(now, board::Now());
  return base;
}

void Pacer::Resume() {
  wall_.Anchor(Clock::now(), board::Now());
  // A live input lets the machine off the audio it missed once it sees the lag.
}

void Pacer::Pace(board::Ticks until) {
  polling_ = key_tests_.TestedSince();
  // Paced every millisecond of machine time, and almost always the machine may go on at once:
  // one look at the clock serves the whole turn then.
  Clock::time_point now = Clock::now();
  TimeBase& base = BeginTurn(now);
  if (base.Reached(now, until)) {
    Base(now);
    return;
  }
  Wait(base, until, false);
  Base(Clock::now());
}

void Pacer::Idle(board::Ticks until) {
  Clock::time_point now = Clock::now();
  TimeBase& base = BeginTurn(now);
  Wait(base, until, true);
  // A key may end the wait early: the machine goes as far as its time base has come (a wall
  // that has just taken over starts from here).
  now = Clock::now();
  board::Ticks due = &Base(now) == &base ? std::min(until, base.ReachedTicks(now)) : board::Now();
  if (due > board::Now()) board::AdvanceTo(due);
}

}  // namespace host::pacing
