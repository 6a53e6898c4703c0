// The terminal front end: the virtual PC shown in the user's terminal for a person. The video
// memory is drawn with curses, keys are read and decoded into PC keystrokes, the machine clock
// is paced to the wall clock (or the audio that comes in), and every way out leaves the terminal as
// it was found.
#pragma once

#include <functional>
#include <string>

#include "host/pacing/time_base.h"

namespace host::frontends::terminal {

// Takes over the terminal and installs this front end; call after power-on, with the machine
// clock where pacing should start. `audio` (may be null) paces the machine instead of the wall
// clock whenever it says so. Fails with a one-line reason, before anything is drawn, when
// standard input (or output) is not a terminal. `host_status` (may be empty) says what the card
// hears; where the terminal has a row beyond the PC's 25, it is shown there.
bool Start(std::string& error, pacing::TimeBase* audio,
           std::function<std::string()> host_status = nullptr);

// The errno of a failed write of what the program left on its screen, printed after the
// restore; 0 when it was written.
int FarewellWriteError();

}  // namespace host::frontends::terminal
