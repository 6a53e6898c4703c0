// The keys of the user's terminal on their way to the PC's keyboard: the bytes read from
// standard input, decoded into keystrokes and pushed into the keyboard buffer. Shared by every
// front end that reads a person's keys; knows nothing of what is drawn. A terminal that went
// away halts the machine.
#pragma once

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <optional>

#include "host/frontends/shared/signal_pipe.h"

namespace host::frontends::shared::key_input {

using Clock = std::chrono::steady_clock;

// A terminal that went away counts as SIGHUP; its quit character as SIGQUIT, which it sends
// when not in raw mode.
constexpr int HangupExitCode = signals::SignalExitBase + 1;
constexpr int QuitExitCode = signals::SignalExitBase + 3;

// The terminal's quit character as its modes now say (Ctrl-\ unless set otherwise), none when
// it is turned off ("stty quit undef"). Raw mode leaves it in the modes, unused.
std::optional<uint8_t> TerminalQuitCharacter();

// A fresh decoder, nothing pending; `quit_character` ends the tuner wherever it arrives.
void Reset(std::optional<uint8_t> quit_character);

// Reads what poll found on standard input (`revents`), delivering the keys it completes; a
// hang-up or a read error ends the program.
void TakeReady(short revents, Clock::time_point now);

// While the program computes: looks for waiting bytes without blocking, at most once a
// millisecond, and delivers the keys that have waited long enough.
void PollIfDue(Clock::time_point now);

// Delivers what the decoder settles by `now` (a lone ESC becomes Esc).
void Expire(Clock::time_point now);

// When Expire next has something to settle; empty while nothing is pending.
std::optional<Clock::time_point> Deadline();

// Blocks until a key byte, a signal, `audio_fd` (-1 for none) or `output` (may be null: what
// the output waits for, its revents filled in) wakes it, or until `wake`
// (Clock::time_point::max() for no time) or the decoder's own deadline; the keys read are
// delivered. True when the audio woke it.
bool SleepOnInput(Clock::time_point wake, int audio_fd, pollfd* output = nullptr);

// After the machine has stopped, while its last words wait for a reader: waits until `fd` is
// ready for `events` or `deadline` has come, reading the keys meanwhile. The quit character,
// the keyboard's terminal gone and a fatal signal still end the wait, and say with which
// status the process ends: 0 when `fd` is ready (or failed: the write says how), -1 at the
// deadline. Other keys are dropped: nothing runs to take them.
int AwaitAtTheEnd(int fd, short events, Clock::time_point deadline);

}  // namespace host::frontends::shared::key_input
