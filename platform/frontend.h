// What the virtual PC asks of whatever shows it to the world: the terminal for a person, the
// headless screen for tests. The machine calls these hooks; a front end installs them.
#pragma once

#include <string>

#include "platform/clock.h"

namespace platform {

struct FrontEnd {
  // Called often from platform operations: must be cheap. Draws the screen when it is due
  // and picks up waiting input without blocking.
  void (*Service)() = nullptr;
  // The main flow has nothing to do until a key arrives or machine time `until` comes. Blocks
  // (a person's terminal) or jumps (tests), moving the clock forward with AdvanceTo; returns
  // early when a key has arrived.
  void (*Idle)(Ticks until) = nullptr;
  // The machine is ahead of the wall clock: wait, without moving the clock, until the wall
  // reaches machine time `until`, servicing the screen and input meanwhile. Null when the
  // clock runs as fast as possible.
  void (*Pace)(Ticks until) = nullptr;
  // The machine stops with `exit_code`; `message` is for stderr (empty for a clean exit).
  void (*Shutdown)(int exit_code, const std::string& message) = nullptr;
};

void InstallFrontEnd(const FrontEnd& front_end);
const FrontEnd& CurrentFrontEnd();

}  // namespace platform
