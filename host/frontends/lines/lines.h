// The line front end: the virtual PC in real time for a person who does not look at the screen
// (a screen reader, a braille display, a log). Keys come from the terminal as the terminal
// front end reads them; instead of a picture, what the screen says is written to standard
// output as lines, appended, never moving the cursor and never colouring. On request the bell
// answers a verdict. A reader that falls behind holds the lines back, never the tuner, whose
// keys and signals are taken while it waits. Every way out puts the terminal's modes back.
#pragma once

#include <functional>
#include <string>

#include "host/frontends/shared/screen_lines.h"
#include "host/pacing/time_base.h"

namespace host::frontends::lines {

struct Settings {
  bool bell = false;  // ring the terminal's bell on a verdict
  // What the card hears, from the host (a live capture device, or why there is none); empty
  // for an input with nothing to say. Written as a line of its own each time it changes to
  // something (an empty status says nothing).
  std::function<std::string()> host_status;
  // The program's words the lines are read by and the bell answers.
  shared::screen_lines::ReaderCues cues;
};

// Takes the keys of the terminal on standard input and installs this front end; call after
// power-on. Fails with a one-line reason, the terminal untouched, when standard input is not a
// terminal. Standard output may be anything. `audio` (may be null) paces the machine instead
// of the wall clock whenever it says so.
bool Start(const Settings& settings, std::string& error, pacing::TimeBase* audio);

// The errno of the first write of the lines that failed (the farewell's included), 0 when all
// were written. The run ends at such a failure; the reason is the caller's to say.
int OutputWriteError();

}  // namespace host::frontends::lines
