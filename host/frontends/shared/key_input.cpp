/*
 * Feeds bytes from standard input through one Decoder into Decoded, which Deliver empties into the
 * PC's keyboard buffer or turns into a Ctrl-Break or a halt. PollIfDue serves a computing program
 * and SleepOnInput a waiting one; both read through TakeReady and share NextInputPoll. Reset puts
 * all three variables back to their starting state. AwaitAtTheEnd uses the same decoder but
 * bypasses Deliver, looking only for a Quit.
 */
#include "host/frontends/shared/key_input.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <vector>

#include "board/keyboard.h"
#include "board/machine.h"
#include "host/frontends/shared/key_decoder.h"
#include "host/pacing/pacer.h"

namespace host::frontends::shared::key_input {
namespace {

// The header spells the signal numbers as 1 and 3 and so needs no <csignal>; here they are checked
// against the platform's.
static_assert(HangupExitCode == signals::SignalExitBase + SIGHUP);
static_assert(QuitExitCode == signals::SignalExitBase + SIGQUIT);

constexpr uint8_t DefaultQuitCharacter = 0x1C;  // Ctrl-\, the terminals' default

// Waiting keys are looked for at most this often while the program computes.
constexpr auto InputPollInterval = std::chrono::milliseconds(1);
constexpr size_t InputChunkBytes = 256;

// Lives across reads, so a key sequence split between two of them is still decoded as one key.
KeyDecoder Decoder;
std::vector<KeyEvent> Decoded;
Clock::time_point NextInputPoll{};

void Deliver() {
  for (const KeyEvent& event : Decoded) {
    switch (event.kind) {
      case KeyEvent::Kind::CtrlBreak:
        board::keyboard::PressCtrlBreak();
        break;
      case KeyEvent::Kind::Quit:
        // AwaitAtTheEnd scans the same vector; a Quit left in it would end that wait at once.
        Decoded.clear();
        board::Halt(QuitExitCode);
      case KeyEvent::Kind::Keystroke:
        board::keyboard::Push(event.key);  // a full buffer drops the key, as the BIOS does
        break;
    }
  }
  Decoded.clear();
}

void ReadInput(Clock::time_point now) {
  uint8_t bytes[InputChunkBytes];
  ssize_t count = read(STDIN_FILENO, bytes, sizeof bytes);
  // A count of 0 is end of file: the terminal is gone. After EINTR or EAGAIN the count is -1, the
  // loop below feeds nothing, and a later poll tries again.
  if (count == 0 || (count < 0 && errno != EINTR && errno != EAGAIN)) board::Halt(HangupExitCode);
  for (ssize_t i = 0; i < count; ++i) Decoder.Feed(bytes[i], now, Decoded);
  Deliver();
}

}  // namespace

std::optional<uint8_t> TerminalQuitCharacter() {
  struct termios modes {};
  if (tcgetattr(STDIN_FILENO, &modes) != 0) return DefaultQuitCharacter;
  cc_t quit = modes.c_cc[VQUIT];
  if (quit == _POSIX_VDISABLE) return std::nullopt;  // "stty quit undef"
  return static_cast<uint8_t>(quit);
}

void Reset(std::optional<uint8_t> quit_character) {
  Decoder = KeyDecoder(quit_character);
  Decoded.clear();
  // The clock's epoch lies in the past, so the first PollIfDue looks at once.
  NextInputPoll = Clock::time_point{};
}

void TakeReady(short revents, Clock::time_point now) {
  // POLLIN is tested first because a hang-up can be reported together with bytes still unread;
  // once they are used up, read reports the end itself.
  if (revents & POLLIN)
    ReadInput(now);
  else if (revents & (POLLHUP | POLLERR | POLLNVAL))
    board::Halt(HangupExitCode);
}

void PollIfDue(Clock::time_point now) {
  if (now < NextInputPoll) return;
  NextInputPoll = now + InputPollInterval;
  pollfd fd{STDIN_FILENO, POLLIN, 0};
  if (poll(&fd, 1, 0) > 0) TakeReady(fd.revents, now);
  // Runs even when no byte came, as that is just when a lone ESC falls due; waiting bytes are read
  // first, so they can still continue a pending sequence.
  Expire(now);
}

void Expire(Clock::time_point now) {
  Decoder.Expire(now, Decoded);
  Deliver();
}

std::optional<Clock::time_point> Deadline() {
  return Decoder.Deadline();
}

bool SleepOnInput(Clock::time_point wake, int audio_fd, pollfd* output) {
  // Only wakes in time for the decoder's deadline; settling the pending ESC is left to the
  // caller's Expire.
  if (std::optional<Clock::time_point> expiry = Deadline()) wake = std::min(wake, *expiry);
  pollfd fds[] = {{STDIN_FILENO, POLLIN, 0},
                  {signals::WakeFd(), POLLIN, 0},
                  {audio_fd, POLLIN, 0},
                  output != nullptr ? *output : pollfd{-1, 0, 0}};
  int ready = pacing::PollUntil(fds, wake);
  // fds holds a copy of `output`, so its revents are carried back, and zeroed on a timeout or
  // error lest the caller act on stale ones.
  if (output != nullptr) output->revents = ready > 0 ? fds[3].revents : 0;
  if (ready <= 0) return false;
  if (fds[1].revents & POLLIN) signals::DrainWakeups();
  // The terminal was just looked at: the machine that runs on after an audio wake-up needs no
  // poll of its own until the next interval.
  Clock::time_point now = Clock::now();
  NextInputPoll = now + InputPollInterval;
  TakeReady(fds[0].revents, now);
  return (fds[2].revents & POLLIN) != 0;
}

int AwaitAtTheEnd(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    if (int signo = signals::FatalSignal()) return signals::SignalExitBase + signo;
    pollfd fds[] = {{fd, events, 0}, {STDIN_FILENO, POLLIN, 0}, {signals::WakeFd(), POLLIN, 0}};
    int ready = pacing::PollUntil(fds, deadline);
    if (ready == 0) return -1;
    if (ready < 0) continue;  // a signal: looked at on the next turn
    if (fds[2].revents & POLLIN) signals::DrainWakeups();
    if (fds[1].revents & POLLIN) {
      uint8_t bytes[InputChunkBytes];
      ssize_t count = read(STDIN_FILENO, bytes, sizeof bytes);
      if (count == 0 || (count < 0 && errno != EINTR && errno != EAGAIN)) return HangupExitCode;
      for (ssize_t i = 0; i < count; ++i) Decoder.Feed(bytes[i], Clock::now(), Decoded);
    } else if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      return HangupExitCode;
    }
    bool quit = false;
    for (const KeyEvent& event : Decoded) quit = quit || event.kind == KeyEvent::Kind::Quit;
    Decoded.clear();
    if (quit) return QuitExitCode;
    // Tested last, so a quit or hang-up seen in the same turn wins over a ready `fd`. Any revents
    // count, errors included.
    if (fds[0].revents != 0) return 0;
  }
}

}  // namespace host::frontends::shared::key_input
