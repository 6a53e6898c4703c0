#include "host/frontends/terminal/colour_map.h"

namespace host::frontends::terminal {
namespace {

constexpr uint8_t ForegroundMask = 0x0F;
constexpr uint8_t BackgroundMask = 0x07;
constexpr int BackgroundShift = 4;
constexpr uint8_t BlinkBit = 0x80;
constexpr int BrightBit = 0x08;
constexpr int BaseColours = 8;
constexpr int AllColours = 16;

// PC order: black, blue, green, cyan, red, magenta, brown, light grey. Curses (ANSI) order:
// black, red, green, yellow, blue, magenta, cyan, white. Brown is ANSI's dark yellow.
constexpr short CursesBlack = 0, CursesRed = 1, CursesGreen = 2, CursesYellow = 3, CursesBlue = 4,
                CursesMagenta = 5, CursesCyan = 6, CursesWhite = 7;
constexpr short CursesOfPc[BaseColours] = {CursesBlack, CursesBlue,    CursesGreen,  CursesCyan,
                                           CursesRed,   CursesMagenta, CursesYellow, CursesWhite};

constexpr int SixteenPairsNeeded = 1 + AllColours * BaseColours;
constexpr int EightPairsNeeded = BaseColours * BaseColours;  // pair 0 serves one combination

}  // namespace

bool ColourRefused(const char* value) {
  return value != nullptr && *value != '\0';
}

ColourMode ChooseColourMode(bool has_colours, int colours, int colour_pairs) {
  if (!has_colours || colours < BaseColours) return ColourMode::Monochrome;
  if (colours >= AllColours && colour_pairs >= SixteenPairsNeeded) return ColourMode::Sixteen;
  if (colour_pairs >= EightPairsNeeded) return ColourMode::Eight;
  return ColourMode::Monochrome;
}

short CursesColourOf(int pc_colour) {
  // The bright twins sit 8 above their base colour in both orders.
  return static_cast<short>(CursesOfPc[pc_colour & (BaseColours - 1)] + (pc_colour & BrightBit));
}

short PairOf(short foreground, short background, ColourMode mode) {
  if (mode == ColourMode::Sixteen)
    return static_cast<short>(1 + background * AllColours + foreground);
  if (mode == ColourMode::Eight)
    return static_cast<short>(background * BaseColours + (CursesWhite - foreground));
  return 0;
}

short HighestPair(ColourMode mode) {
  if (mode == ColourMode::Sixteen) return SixteenPairsNeeded - 1;
  if (mode == ColourMode::Eight) return BaseColours * BaseColours - 1;
  return 0;
}

CellLook LookOf(uint8_t attribute, ColourMode mode) {
  int pc_foreground = attribute & ForegroundMask;
  int pc_background = (attribute >> BackgroundShift) & BackgroundMask;
  bool bright = (pc_foreground & BrightBit) != 0;
  CellLook look;
  look.blink = (attribute & BlinkBit) != 0;
  look.background = CursesColourOf(pc_background);
  if (mode == ColourMode::Sixteen) {
    look.foreground = CursesColourOf(pc_foreground);
  } else {
    look.foreground = CursesColourOf(pc_foreground & (BaseColours - 1));
    look.bold = bright;
  }
  if (mode == ColourMode::Monochrome) {
    look.reverse = pc_background != 0;
    look.foreground = look.background = 0;
  }
  look.pair = PairOf(look.foreground, look.background, mode);
  return look;
}

}  // namespace host::frontends::terminal
