#include "host/frontends/terminal/line_drawing.h"

namespace host::frontends::terminal::line_drawing {
namespace {

constexpr uint8_t FirstDrawn = 0xB0;  // the shades, then the frames and the blocks
constexpr uint8_t LastDrawn = 0xDF;
constexpr char Blank = ' ';
constexpr char NoStandIn = '?';
constexpr uint8_t FirstPrintable = 0x20;
constexpr uint8_t LastPrintable = 0x7E;

// Codes B0h to DFh in order. The VT100 letters: l k m j corners, q x lines, t u v w tees,
// n a cross, a the stipple, 0 a solid block.
constexpr char Letters[] =
    "aaa"                // B0h-B2h: light, medium and dark shade
    "xuuukkuxkjjjk"      // B3h-BFh: │ ┤ ╡ ╢ ╖ ╕ ╣ ║ ╗ ╝ ╜ ╛ ┐
    "mvwtqnttmlvwtqnv"   // C0h-CFh: └ ┴ ┬ ├ ─ ┼ ╞ ╟ ╚ ╔ ╩ ╦ ╠ ═ ╬ ╧
    "vwwmmllnnjl00000";  // D0h-DFh: ╨ ╤ ╥ ╙ ╘ ╒ ╓ ╫ ╪ ┘ ┌ █ ▄ ▌ ▐ ▀
static_assert(sizeof Letters - 1 == LastDrawn - FirstDrawn + 1, "one letter per code");

}  // namespace

char LetterOf(uint8_t code) {
  if (code < FirstDrawn || code > LastDrawn) return 0;
  return Letters[code - FirstDrawn];
}

char AsciiOf(uint8_t code) {
  if (code == 0) return Blank;
  if (code >= FirstPrintable && code <= LastPrintable) return static_cast<char>(code);
  return NoStandIn;
}

}  // namespace host::frontends::terminal::line_drawing
