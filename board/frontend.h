// What the virtual PC asks of whatever shows it to the world: the terminal for a person, the
// headless screen for tests. The machine calls these hooks; a front end installs them.
#pragma once

#include <string>

#include "board/clock.h"

namespace board {

// The pause a `settle` hook is told of when the program waits for a key rather than a time.
constexpr int KeyWaitPause = -1;

struct FrontEnd {
  // Called often from platform operations: must be cheap. Draws the screen when it is due
  // and picks up waiting input without blocking.
  void (*service)() = nullptr;
  // The main flow has nothing to do until a key arrives or machine time `until` comes. Blocks
  // (a person's terminal) or jumps (tests), moving the clock forward with AdvanceTo; returns
  // early when a key has arrived.
  void (*idle)(Ticks until) = nullptr;
  // The machine is ahead of the wall clock: wait, without moving the clock, until the wall
  // reaches machine time `until`, servicing the screen and input meanwhile. Null when the
  // clock runs as fast as possible.
  void (*pace)(Ticks until) = nullptr;
  // The program settles: it is about to pause for `pause_ms` (a timed wait) or, with
  // KeyWaitPause, to wait for a key with none waiting. What the screen shows now is what a
  // person has time to read.
  void (*settle)(int pause_ms) = nullptr;
  // The machine stops with `exit_code`; `message` is for stderr (empty for a clean exit).
  void (*shutdown)(int exit_code, const std::string& message) = nullptr;
};

void InstallFrontEnd(const FrontEnd& front_end);
const FrontEnd& CurrentFrontEnd();

}  // namespace board
