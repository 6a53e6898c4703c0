#include "platform/terminal/pacer.h"

#include <poll.h>

#include <algorithm>
#include <optional>

#include "platform/audio/live_pacing.h"

namespace platform::terminal {
namespace {

// The machine may run this far ahead of the wall before it sleeps: one sleep per slack rather
// than one per millisecond of machine time, which a person notices neither in the keys nor on
// the screen, and which saves the host a thousand wakeups a second.
constexpr std::chrono::milliseconds WallSlack{8};

bool SleepOnAudio(Pacer::Clock::time_point wake, int audio_fd) {
  timespec timeout{};
  const timespec* timeout_or_forever = nullptr;
  if (wake != Pacer::Clock::time_point::max()) {
    timeout = TimespecOf(std::max(Pacer::Clock::duration::zero(), wake - Pacer::Clock::now()));
    timeout_or_forever = &timeout;
  }
  pollfd fd{audio_fd, POLLIN, 0};  // poll skips a negative descriptor
  return ppoll(&fd, 1, timeout_or_forever, nullptr) > 0 && (fd.revents & POLLIN);
}

}  // namespace

timespec TimespecOf(std::chrono::steady_clock::duration left) {
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
  auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds);
  return timespec{static_cast<time_t>(seconds.count()), static_cast<long>(nanoseconds.count())};
}

void Pacer::Start(Clock::time_point wall, Ticks machine, const WaitHooks& hooks) {
  wall_.Anchor(wall, machine);
  audio_paced_ = false;
  hooks_ = hooks;
}

// Whether the audio paces the machine now. When it stops doing so (the stream died), the wall
// clock takes over from this moment rather than from where it was left: the machine must not
// race to catch up on time the audio already paced.
bool Pacer::AudioPaces() {
  bool audio = audio::live::Pacing();
  if (audio_paced_ && !audio) wall_.Anchor(Clock::now(), Now());
  audio_paced_ = audio;
  return audio;
}

bool Pacer::Sleep(Clock::time_point wake, int audio_fd) const {
  return hooks_.Sleep ? hooks_.Sleep(wake, audio_fd) : SleepOnAudio(wake, audio_fd);
}

void Pacer::WaitForWall(Clock::time_point deadline, bool until_key) {
  for (;;) {
    Clock::time_point now = Clock::now();
    if (hooks_.Attend && hooks_.Attend(now, until_key)) return;
    if (now >= deadline) return;
    Sleep(deadline, -1);
  }
}

void Pacer::WaitForAudio(Ticks until, bool until_key) {
  audio::live::AudioWait wait(until, Clock::now());
  for (;;) {
    Clock::time_point now = Clock::now();
    if (hooks_.Attend && hooks_.Attend(now, until_key)) return;
    if (wait.Check(now) != audio::live::AudioWait::State::Waiting) return;
    if (Sleep(wait.Deadline(), audio::live::WakeFd())) audio::live::DrainWakeups();
  }
}

void Pacer::Resume() {
  wall_.Anchor(Clock::now(), Now());
  // A live input lets the machine off the audio it missed once it sees the lag.
}

void Pacer::Pace(Ticks until) {
  if (AudioPaces()) {
    audio::live::ForgiveLag(Now());
    if (!audio::live::Reached(until)) WaitForAudio(until, false);
    AudioPaces();
    return;
  }
  Clock::time_point now = Clock::now();
  wall_.ForgiveLag(now, Now());
  Clock::time_point deadline = wall_.WallAt(until);
  if (now + WallSlack < deadline) WaitForWall(deadline, false);
}

void Pacer::Idle(Ticks until) {
  Ticks due = Now();
  if (AudioPaces()) {
    audio::live::ForgiveLag(Now());
    WaitForAudio(until, true);
    // A key may end the wait early: the machine goes as far as the audio has come.
    if (AudioPaces()) due = std::min(until, audio::live::ReachedTicks());
  } else {
    wall_.ForgiveLag(Clock::now(), Now());
    WaitForWall(wall_.WallAt(until), true);
    due = std::min(until, wall_.MachineAt(Clock::now()));
  }
  if (due > Now()) AdvanceTo(due);
}

}  // namespace platform::terminal
