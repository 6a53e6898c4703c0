#include "host/frontends/shared/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace host::frontends::shared {
namespace {

struct Case {
  uint8_t code;
  char32_t glyph;
  const char* what;
};

TEST(Cp437, GlyphsTheScreensAreDrawnWith) {
  const Case cases[] = {
      {0xB0, U'░', "light shade, drop shadows"},
      {0xB2, U'▓', "dark shade, backdrop"},
      {0xC9, U'╔', "double top left"},
      {0xBB, U'╗', "double top right"},
      {0xC8, U'╚', "double bottom left"},
      {0xBC, U'╝', "double bottom right"},
      {0xCD, U'═', "double horizontal"},
      {0xBA, U'║', "double vertical"},
      {0xDA, U'┌', "single top left"},
      {0xBF, U'┐', "single top right"},
      {0xC0, U'└', "single bottom left"},
      {0xD9, U'┘', "single bottom right"},
      {0xC4, U'─', "single horizontal"},
      {0xB3, U'│', "single vertical"},
      {0xDB, U'█', "full block"},
      {0x20, U' ', "blank"},
      {'Q', U'Q', "ASCII is itself"},
      {'~', U'~', "last printable ASCII"},
  };
  for (const Case& c : cases) EXPECT_EQ(cp437::GlyphOf(c.code), c.glyph) << c.what;
}

TEST(Cp437, ControlRangeShowsPicturesNotControls) {
  const Case cases[] = {
      {0x00, U' ', "NUL shows as a blank"},
      {0x01, U'☺', "first control code"},
      {0x07, U'•', "bell code is a bullet"},
      {0x0D, U'♪', "carriage return code is a note"},
      {0x1B, U'←', "escape code is an arrow"},
      {0x1F, U'▼', "last control code"},
      {0x7F, U'⌂', "DEL is a house"},
      {0x80, U'Ç', "first of the upper half"},
      {0xE1, U'ß', "sharp s"},
      {0xFE, U'■', "small square"},
  };
  for (const Case& c : cases) EXPECT_EQ(cp437::GlyphOf(c.code), c.glyph) << c.what;
}

TEST(Cp437, EveryCodeHasItsOwnPrintableGlyph) {
  std::set<char32_t> seen;
  for (int code = 1; code < 256; ++code) {
    char32_t glyph = cp437::GlyphOf(static_cast<uint8_t>(code));
    EXPECT_GE(glyph, U' ') << "code " << code << " would reach the terminal as a control";
    EXPECT_TRUE(seen.insert(glyph).second) << "code " << code << " repeats a glyph";
    EXPECT_EQ(cp437::CodeOf(glyph), code) << "the reverse lookup finds code " << code;
  }
  EXPECT_FALSE(cp437::CodeOf(U'€').has_value());
}

}  // namespace
}  // namespace host::frontends::shared
