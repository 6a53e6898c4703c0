#include "host/frontends/shared/person_loop.h"

#include <algorithm>
#include <utility>

#include "board/frontend.h"
#include "board/keyboard.h"
#include "board/machine.h"
#include "host/frontends/shared/key_input.h"
#include "host/frontends/shared/signal_pipe.h"
#include "host/pacing/pacer.h"
#include "host/quoted.h"

namespace host::frontends::shared::person_loop {
namespace {

using Clock = std::chrono::steady_clock;

PersonOutput* Output = nullptr;
pacing::Pacer Pacing;

// The host's status is looked at this often; the output hears of it when it changes.
constexpr auto HostStatusInterval = std::chrono::milliseconds(100);
std::function<std::string()> HostStatus;
std::string LastHostStatus;
Clock::time_point NextHostStatus{};

// The machine goes on from where it was, without racing through the time it was stopped.
void Resumed() {
  Output->Resume();
  Pacing.Resume();
}

void LookAtHostStatus(Clock::time_point now) {
  if (!HostStatus || now < NextHostStatus) return;
  NextHostStatus = now + HostStatusInterval;
  std::string status = HostStatus();
  if (status == LastHostStatus) return;
  LastHostStatus = status;
  Output->StatusChanged(status);
}

// A turn of a wait: signals, keys that have waited long enough, the host's status, what the
// output has due. Ends the wait once the keyboard buffer holds a key when `until_key`.
bool Attend(Clock::time_point now, bool until_key) {
  AnswerSignals();
  key_input::Expire(now);
  LookAtHostStatus(now);
  Output->Attend(now, until_key);
  return until_key && board::keyboard::Available();
}

// Sleeps on the terminal, the signal pipe and the audio (when `audio_fd` is not -1) until
// `wake`, or earlier when a key sequence expires or the output has something due; takes what
// the terminal sent. True when the audio woke it.
bool Sleep(Clock::time_point wake, int audio_fd) {
  if (std::optional<Clock::time_point> due = Output->WakeBy()) wake = std::min(wake, *due);
  pollfd watch = Output->Watch();
  bool audio = key_input::SleepOnInput(wake, audio_fd, &watch);
  if (watch.revents != 0) Output->Ready(watch.revents);
  return audio;
}

void Service() {
  AnswerSignals();
  Clock::time_point now = Clock::now();
  key_input::PollIfDue(now);
  Output->Service(now);
}

void Idle(board::Ticks until) {
  Pacing.Idle(until);
}

void Pace(board::Ticks until) {
  Pacing.Pace(until);
}

void Settle(int pause_ms) {
  Output->Settle(pause_ms);
}

void Shutdown(int exit_code, const std::string& message) {
  Output->Shutdown(exit_code, message);
}

}  // namespace

std::string StatusLine(const std::string& status) {
  return "card input: " + TerminalSafe(status);
}

void AnswerSignals() {
  // A termination that came goes before a stop that came with it: the process is on its way
  // out, and a stopped one would end only once continued.
  if (int signo = signals::FatalSignal()) board::Halt(signals::SignalExitBase + signo);
  if (signals::TakeStop()) {
    Output->Suspend();
    signals::StopNow();
    Resumed();
  }
  if (signals::TakeContinue()) Resumed();
  if (signals::TakeResize()) Output->Resized();
}

void Start(PersonOutput& output, std::optional<uint8_t> quit_character, pacing::TimeBase* audio,
           std::function<std::string()> host_status) {
  Output = &output;
  HostStatus = std::move(host_status);
  LastHostStatus.clear();
  NextHostStatus = {};
  key_input::Reset(quit_character);
  Pacing.Start(Clock::now(), board::Now(), pacing::WaitHooks{Attend, Sleep}, audio);
  board::FrontEnd front_end;
  front_end.service = Service;
  front_end.idle = Idle;
  front_end.pace = Pace;
  front_end.settle = Settle;
  front_end.shutdown = Shutdown;
  board::InstallFrontEnd(front_end);
}

}  // namespace host::frontends::shared::person_loop
