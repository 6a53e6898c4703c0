#include "host/frontends/terminal/colour_map.h"

#include <gtest/gtest.h>

#include <set>

namespace host::frontends::terminal {
namespace {

// Curses' numbering: black, red, green, yellow, blue, magenta, cyan, white; +8 is bright.
constexpr short Black = 0, Red = 1, Green = 2, Yellow = 3, Blue = 4, Magenta = 5, Cyan = 6,
                White = 7, Bright = 8;

TEST(ColourMap, PcColoursInCursesOrder) {
  struct Case {
    int pc_colour;
    short curses;
    const char* what;
  };
  const Case cases[] = {
      {0, Black, "black"},
      {1, Blue, "blue"},
      {2, Green, "green"},
      {3, Cyan, "cyan"},
      {4, Red, "red"},
      {5, Magenta, "magenta"},
      {6, Yellow, "brown is dark yellow"},
      {7, White, "light grey"},
      {8, Bright + Black, "dark grey"},
      {9, Bright + Blue, "light blue"},
      {11, Bright + Cyan, "light cyan"},
      {12, Bright + Red, "light red"},
      {14, Bright + Yellow, "yellow"},
      {15, Bright + White, "white"},
  };
  for (const Case& c : cases) EXPECT_EQ(CursesColourOf(c.pc_colour), c.curses) << c.what;
}

struct LookCase {
  uint8_t attribute;
  ColourMode mode;
  short foreground, background;
  bool bold, blink;
  const char* what;
};

TEST(ColourMap, AttributesOfTheScreens) {
  const LookCase cases[] = {
      {0x1F, ColourMode::Sixteen, Bright + White, Blue, false, false, "texts, 16 colours"},
      {0x1F, ColourMode::Eight, White, Blue, true, false, "texts, 8 colours: bold white"},
      {0x1E, ColourMode::Sixteen, Bright + Yellow, Blue, false, false, "borders, 16 colours"},
      {0x1E, ColourMode::Eight, Yellow, Blue, true, false, "borders, 8 colours"},
      {0x7F, ColourMode::Sixteen, Bright + White, White, false, false, "backdrop"},
      {0x0B, ColourMode::Sixteen, Bright + Cyan, Black, false, false, "shadow, 16 colours"},
      {0x0B, ColourMode::Eight, Cyan, Black, true, false, "shadow, 8 colours"},
      {0x07, ColourMode::Eight, White, Black, false, false, "plain grey is not bold"},
      {0x9F, ColourMode::Sixteen, Bright + White, Blue, false, true, "bit 7 blinks"},
      {0xF0, ColourMode::Eight, Black, White, false, true, "blink does not brighten the back"},
  };
  for (const LookCase& c : cases) {
    CellLook look = LookOf(c.attribute, c.mode);
    EXPECT_EQ(look.foreground, c.foreground) << c.what;
    EXPECT_EQ(look.background, c.background) << c.what;
    EXPECT_EQ(look.bold, c.bold) << c.what;
    EXPECT_EQ(look.blink, c.blink) << c.what;
    EXPECT_EQ(look.pair, PairOf(c.foreground, c.background, c.mode)) << c.what;
  }
}

TEST(ColourMap, EveryColourCombinationHasItsOwnPairWithinTheLimit) {
  struct ModeCase {
    ColourMode mode;
    int foregrounds;
    const char* what;
  };
  const ModeCase cases[] = {
      {ColourMode::Sixteen, 16, "16 colours"},
      {ColourMode::Eight, 8, "8 colours"},
  };
  for (const ModeCase& c : cases) {
    std::set<short> pairs;
    for (int bg = 0; bg < 8; ++bg) {
      for (int fg = 0; fg < c.foregrounds; ++fg) {
        short pair = PairOf(CursesColourOf(fg), CursesColourOf(bg), c.mode);
        EXPECT_GE(pair, 0) << c.what;
        EXPECT_LE(pair, HighestPair(c.mode)) << c.what;
        EXPECT_TRUE(pairs.insert(pair).second) << c.what << ": fg " << fg << " bg " << bg;
      }
    }
  }
  // Pair 0 is the terminal's default and cannot be defined: only grey on black may use it.
  EXPECT_EQ(PairOf(White, Black, ColourMode::Eight), 0);
  EXPECT_NE(PairOf(Bright + White, Black, ColourMode::Sixteen), 0);
}

TEST(ColourMap, ModeFollowsWhatTheTerminalOffers) {
  struct Case {
    bool has_colours;
    int colours, pairs;
    ColourMode expected;
    const char* what;
  };
  const Case cases[] = {
      {true, 256, 65536, ColourMode::Sixteen, "256-colour terminal"},
      {true, 16, 256, ColourMode::Sixteen, "16 colours"},
      {true, 16, 64, ColourMode::Eight, "16 colours but too few pairs"},
      {true, 8, 64, ColourMode::Eight, "8 colours, 64 pairs"},
      {true, 8, 8, ColourMode::Monochrome, "too few pairs for every combination"},
      {false, 0, 0, ColourMode::Monochrome, "no colour at all"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChooseColourMode(c.has_colours, c.colours, c.pairs), c.expected) << c.what;
}

// no-color.org: any value but the empty one refuses colour, "0" and "false" included.
TEST(ColourMap, NoColorRefusesColourWhenSetToAnything) {
  struct Case {
    const char* value;
    bool refused;
  } cases[] = {{nullptr, false}, {"", false}, {"1", true}, {"0", true}, {"false", true}};
  for (const Case& c : cases)
    EXPECT_EQ(ColourRefused(c.value), c.refused) << (c.value ? c.value : "not set");
}

TEST(ColourMap, MonochromeShowsBrightAsBoldAndBackgroundsAsReverse) {
  CellLook text = LookOf(0x1F, ColourMode::Monochrome);
  EXPECT_TRUE(text.bold);
  EXPECT_TRUE(text.reverse);
  EXPECT_EQ(text.pair, 0);
  CellLook plain = LookOf(0x07, ColourMode::Monochrome);
  EXPECT_FALSE(plain.bold);
  EXPECT_FALSE(plain.reverse);
}

}  // namespace
}  // namespace host::frontends::terminal
