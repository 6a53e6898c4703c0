// The tuner's own words that the screen read as lines goes by, handed to the line and headless
// front ends at start-up: the host knows none of the program's texts.
#pragma once

#include "host/frontends/shared/screen_lines.h"

namespace app {

// Of the tuner's screens: the value under a verdict opens with "(", the capture's start says
// "Sampling in progress", and the bell rings once for a string in tune and twice for one to
// loosen or tighten (never for a missed string: there is nothing to turn).
const host::frontends::shared::screen_lines::ReaderCues& TunerReaderCues();

}  // namespace app
