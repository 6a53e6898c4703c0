// How a PC text attribute (foreground in bits 0-3, background in bits 4-6, blink in bit 7)
// is shown with curses colours: the PC and curses number the colours in different orders, and
// a terminal with fewer than 16 colours shows a bright foreground as bold. Pure: it knows the
// curses numbering (COLOR_BLACK..COLOR_WHITE) but calls nothing of curses.
#pragma once

#include <cstdint>

namespace host::frontends::terminal {

enum class ColourMode : uint8_t {
  Monochrome,  // no colours: bright is bold, a non-black background is reverse video
  Eight,       // 8 colours: bright foregrounds are bold
  Sixteen,     // the bright colours 8-15 directly
};

// NO_COLOR set to anything but the empty string (no-color.org): the terminal is drawn as a
// monochrome one is. `value` is the variable's, null where it is not set.
bool ColourRefused(const char* value);

// Sixteen colours need a colour pair for each of 16 x 8 combinations.
ColourMode ChooseColourMode(bool has_colours, int colours, int colour_pairs);

// Curses' colour number for PC colour `pc_colour` (0-15); in Eight mode only 0-7 exist.
short CursesColourOf(int pc_colour);

struct CellLook {
  short foreground = 0;  // curses colour numbers
  short background = 0;
  short pair = 0;  // the colour pair that holds them
  bool bold = false;
  bool blink = false;
  bool reverse = false;
};

CellLook LookOf(uint8_t attribute, ColourMode mode);

// The colour pair for curses colours (foreground, background). Pair 0 is the terminal's own
// default and cannot be defined: Eight mode gives it to light grey on black, which is what
// most terminals show by default; Sixteen mode leaves it unused.
short PairOf(short foreground, short background, ColourMode mode);

// Pairs to define are 1 .. HighestPair(mode).
short HighestPair(ColourMode mode);

}  // namespace host::frontends::terminal
