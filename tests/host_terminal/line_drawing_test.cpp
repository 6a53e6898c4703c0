// The frame and shade characters in the terminal's line-drawing set, where no UTF-8 locale
// lets the screen be sent in Unicode: each shape by the VT100 letter for it.
#include "host/frontends/terminal/line_drawing.h"

#include <gtest/gtest.h>

#include "host/frontends/shared/cp437.h"

namespace host::frontends::terminal {
namespace {

TEST(LineDrawing, EachFrameAndShadeByTheLetterOfItsShape) {
  struct Case {
    uint8_t code;
    char letter;
    const char* what;
  };
  const Case cases[] = {
      {0xC4, 'q', "─"},
      {0xCD, 'q', "═ drawn single"},
      {0xB3, 'x', "│"},
      {0xBA, 'x', "║"},
      {0xDA, 'l', "┌"},
      {0xC9, 'l', "╔"},
      {0xBF, 'k', "┐"},
      {0xBB, 'k', "╗"},
      {0xC0, 'm', "└"},
      {0xC8, 'm', "╚"},
      {0xD9, 'j', "┘"},
      {0xBC, 'j', "╝"},
      {0xC3, 't', "├"},
      {0xCC, 't', "╠"},
      {0xB4, 'u', "┤"},
      {0xB9, 'u', "╣"},
      {0xC1, 'v', "┴"},
      {0xCA, 'v', "╩"},
      {0xC2, 'w', "┬"},
      {0xCB, 'w', "╦"},
      {0xC5, 'n', "┼"},
      {0xCE, 'n', "╬"},
      {0xB0, 'a', "░"},
      {0xB1, 'a', "▒"},
      {0xB2, 'a', "▓"},
      {0xDB, '0', "█"},
      {0xDF, '0', "▀"},
      {'A', 0, "a letter"},
      {0xAF, 0, "» just below the frames"},
      {0xE0, 0, "α just above them"},
  };
  for (const Case& c : cases) EXPECT_EQ(line_drawing::LetterOf(c.code), c.letter) << c.what;
}

// Every code from B0h to DFh is a frame, a shade or a block: each has a letter.
TEST(LineDrawing, NoFrameOrShadeIsLeftOut) {
  for (int code = 0xB0; code <= 0xDF; ++code)
    EXPECT_NE(line_drawing::LetterOf(static_cast<uint8_t>(code)), 0)
        << std::hex << code << " " << static_cast<uint32_t>(shared::cp437::GlyphOf(code));
}

TEST(LineDrawing, AsciiStandsForItselfAndTheRestForAQuestionMark) {
  struct Case {
    uint8_t code;
    char ascii;
    const char* what;
  };
  const Case cases[] = {{'A', 'A', "a letter"},
                        {' ', ' ', "a blank"},
                        {'~', '~', "the last one"},
                        {0x00, ' ', "00h, drawn as a blank"},
                        {0x01, '?', "☺"},
                        {0x7F, '?', "⌂"},
                        {0x82, '?', "é"}};
  for (const Case& c : cases) EXPECT_EQ(line_drawing::AsciiOf(c.code), c.ascii) << c.what;
}

}  // namespace
}  // namespace host::frontends::terminal
