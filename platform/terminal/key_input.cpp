#include "platform/terminal/key_input.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <vector>

#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/terminal/key_decoder.h"

namespace platform::terminal::key_input {
namespace {

static_assert(HangupExitCode == signals::SignalExitBase + SIGHUP);

// Waiting keys are looked for at most this often while the program computes.
constexpr auto InputPollInterval = std::chrono::milliseconds(1);
constexpr size_t InputChunkBytes = 256;

KeyDecoder Decoder;
std::vector<KeyEvent> Decoded;
Clock::time_point NextInputPoll{};

void Deliver() {
  for (const KeyEvent& event : Decoded) {
    if (event.kind == KeyEvent::Kind::CtrlBreak)
      keyboard::PressCtrlBreak();
    else
      keyboard::Push(event.key);  // a full buffer drops the key, as the BIOS does
  }
  Decoded.clear();
}

void ReadInput(Clock::time_point now) {
  uint8_t bytes[InputChunkBytes];
  ssize_t count = read(STDIN_FILENO, bytes, sizeof bytes);
  if (count == 0 || (count < 0 && errno != EINTR && errno != EAGAIN)) Halt(HangupExitCode);
  for (ssize_t i = 0; i < count; ++i) Decoder.Feed(bytes[i], now, Decoded);
  Deliver();
}

}  // namespace

void Reset() {
  Decoder = KeyDecoder();
  Decoded.clear();
  NextInputPoll = Clock::time_point{};
}

void TakeReady(short revents, Clock::time_point now) {
  if (revents & POLLIN)
    ReadInput(now);
  else if (revents & (POLLHUP | POLLERR | POLLNVAL))
    Halt(HangupExitCode);
}

void PollIfDue(Clock::time_point now) {
  if (now < NextInputPoll) return;
  NextInputPoll = now + InputPollInterval;
  pollfd fd{STDIN_FILENO, POLLIN, 0};
  if (poll(&fd, 1, 0) > 0) TakeReady(fd.revents, now);
  Expire(now);
}

void Expire(Clock::time_point now) {
  Decoder.Expire(now, Decoded);
  Deliver();
}

std::optional<Clock::time_point> Deadline() {
  return Decoder.Deadline();
}

}  // namespace platform::terminal::key_input
