// What the user sees instead of the PC screen while the terminal is too small to hold it: a
// notice naming the size needed and the size there is, wrapped and centred to fit. Pure text
// layout; drawing it is the painter's job.
#pragma once

#include <string>
#include <vector>

namespace host::frontends::terminal {

bool ScreenFits(int columns, int rows);

std::string SizeNotice(int columns, int rows);

// `text` broken at blanks into lines of at most `width` characters; a word longer than the
// width is cut.
std::vector<std::string> WrapToWidth(const std::string& text, int width);

}  // namespace host::frontends::terminal
