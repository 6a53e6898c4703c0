// The screen as a run without a terminal prints it: a header line with the machine time, then
// the 25 rows as UTF-8 text (code page 437's glyphs), each without its trailing blanks, so a
// blank row is an empty line; or, with the colours, each row as all its 80 glyphs and then the
// 80 attribute bytes in hex. The cursor is left out.
#pragma once

#include <cstdint>
#include <string>

#include "board/clock.h"

namespace host::frontends::headless {

// "--- 4.813 s": machine time `at` in seconds, truncated to the millisecond.
std::string ListingHeader(board::Ticks at);

// The 25 rows of `video`, each ended by a line feed.
std::string ScreenListing(const uint8_t* video);

// The 25 rows of `video` with their colours: each row's 80 glyphs (trailing blanks kept), a
// blank, and its 80 attributes as two hex digits each ("1F" white on blue), then a line feed.
std::string CellListing(const uint8_t* video);

}  // namespace host::frontends::headless
