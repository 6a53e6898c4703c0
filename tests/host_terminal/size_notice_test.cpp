/*
 * Covers what a user sees when the terminal is smaller than the PC screen: ScreenFits compares
 * both dimensions with 80x25, SizeNotice words the message, and WrapToWidth breaks it into lines
 * that fit.
 */
#include "host/frontends/terminal/size_notice.h"

#include <gtest/gtest.h>

namespace host::frontends::terminal {
namespace {

TEST(SizeNotice, NamesTheSizeNeededAndTheSizeThereIs) {
  EXPECT_EQ(SizeNotice(60, 20),
            "Quorvantelbrix needs a terminal of at least 80x25; this one is 60x20.");
}

TEST(SizeNotice, ScreenFitsFromExactly80x25) {
  struct Case {
    int columns, rows;
    bool fits;
    const char* what;
  };
  const Case cases[] = {
      {80, 25, true, "exactly the PC screen"}, {200, 60, true, "larger"},
      {79, 25, false, "one column short"},     {80, 24, false, "one row short"},
      {0, 0, false, "size unknown"},
  };
  for (const Case& c : cases) EXPECT_EQ(ScreenFits(c.columns, c.rows), c.fits) << c.what;
}

// Lines break at a blank, which is dropped. "needs a terminal" has 16 characters, so at width 15
// its last word moves down. A word longer than the width is cut into pieces, and width 0 gives no
// lines instead of looping forever.
TEST(SizeNotice, WrapsAtBlanksWithinTheWidth) {
  struct Case {
    std::string text;
    int width;
    std::vector<std::string> expected;
    const char* what;
  };
  const Case cases[] = {
      {"needs a terminal", 40, {"needs a terminal"}, "fits on one line"},
      {"needs a terminal", 16, {"needs a terminal"}, "exactly the width"},
      {"needs a terminal", 15, {"needs a", "terminal"}, "one short"},
      {"a terminal", 4, {"a", "term", "inal"}, "a word longer than the width is cut"},
      {"anything", 0, {}, "no room at all"},
  };
  for (const Case& c : cases) EXPECT_EQ(WrapToWidth(c.text, c.width), c.expected) << c.what;
  for (const std::string& line : WrapToWidth(SizeNotice(30, 10), 30)) EXPECT_LE(line.size(), 30u);
}

}  // namespace
}  // namespace host::frontends::terminal
