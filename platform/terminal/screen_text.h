// The text of the PC screen as UTF-8 lines, for what stays behind in the user's terminal when
// the program ends: the rows up to the last one with anything on it, each without its
// trailing blanks. Characters only; attributes are left out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::terminal {

std::vector<std::string> ScreenTextLines(const uint8_t* video);

}  // namespace platform::terminal
