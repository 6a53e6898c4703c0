// The PC's frame and shade characters where the terminal cannot be sent Unicode (no UTF-8
// locale at all): the terminal's own line-drawing set, as VT100 terminals and curses' ACS
// characters name it by letter ('q' a horizontal line, 'a' a stipple). Double lines are drawn
// single; the rest of code page 437 beyond ASCII has no stand-in. Pure: curses is left out.
#pragma once

#include <cstdint>

namespace host::frontends::terminal::line_drawing {

// The letter of the line-drawing character that stands for `code`, or 0 for none.
char LetterOf(uint8_t code);

// What stands for `code` in plain ASCII where the line-drawing set has nothing: the code
// itself when it is printable ASCII, a blank for 00h, '?' for the rest.
char AsciiOf(uint8_t code);

}  // namespace host::frontends::terminal::line_drawing
