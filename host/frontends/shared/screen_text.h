// The text of the PC screen as UTF-8 lines, for what stays behind in the user's terminal when
// the program ends (the rows up to the last one with anything on it) and for the screens a
// run without a terminal prints; each row without its trailing blanks. Characters only;
// attributes are left out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host::frontends::shared {

std::vector<std::string> ScreenTextLines(const uint8_t* video);

// Row `row0` (0-based) of the screen as one such line.
std::string ScreenRowText(const uint8_t* video, int row0);

}  // namespace host::frontends::shared
