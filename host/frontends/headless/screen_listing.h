// The screen as a run without a terminal prints it: a header line with the machine time, then
// the 25 rows as UTF-8 text (code page 437's glyphs), each without its trailing blanks, so a
// blank row is an empty line. Characters only; attributes and the cursor are left out.
#pragma once

#include <cstdint>
#include <string>

#include "board/clock.h"

namespace host::frontends::headless {

// "--- 4.813 s": machine time `at` in seconds, truncated to the millisecond.
std::string ListingHeader(board::Ticks at);

// The 25 rows of `video`, each ended by a line feed.
std::string ScreenListing(const uint8_t* video);

}  // namespace host::frontends::headless
