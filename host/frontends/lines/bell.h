// The terminal's bell (BEL) on the controlling terminal, so that it rings whatever standard
// output is (a file, a pipe, a screen reader's terminal). Rings are spaced, so that two are
// heard as two; a terminal that takes no output holds back the rings, never the tuner. Knows
// nothing of why it rings.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace host::frontends::lines::bell {

using Clock = std::chrono::steady_clock;

// The time between two rings of one answer.
constexpr std::chrono::milliseconds RingGap{250};

// False, with a one-line reason, when the process has no terminal to ring.
bool Open(std::string& error);
// Rings what is still due and the terminal takes at once, and lets the terminal go.
void Close();

// Asks for `times` rings from `now` on; RingDue sounds them.
void Ring(int times, Clock::time_point now);
void RingDue(Clock::time_point now);

// When RingDue next has a ring to sound; empty when none is waiting.
std::optional<Clock::time_point> Deadline();

}  // namespace host::frontends::lines::bell
