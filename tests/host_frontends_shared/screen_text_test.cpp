/*
 * Places short texts on a PC text screen and compares the UTF-8 lines ScreenTextLines returns for
 * it. The fixture blanks the screen for each test and Put then overwrites single cells. Blanks at
 * the end of a row and blank rows below the last filled one are dropped, while leading blanks and
 * blank rows above it stay, so a line's index still tells its row.
 */
#include "host/frontends/shared/screen_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "board/video.h"

namespace host::frontends::shared {
namespace {

constexpr uint8_t WhiteOnBlack = 0x0F;

// A screen cleared to blanks, with texts placed at 1-based (column, row).
class ScreenTextTest : public ::testing::Test {
 protected:
  ScreenTextTest() {
    for (size_t i = 0; i < board::ScreenImageBytes; i += 2) {
      video_[i] = ' ';
      video_[i + 1] = WhiteOnBlack;
    }
  }
  void Put(int column, int row, const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i)
      video_[((row - 1) * board::ScreenColumns + column - 1 + i) * 2] =
          static_cast<uint8_t>(text[i]);
  }
  uint8_t video_[board::ScreenImageBytes];
};

TEST_F(ScreenTextTest, FarewellScreenLeavesOneLine) {
  Put(1, 1, "Thank you for using Quorvantelbrix !");
  EXPECT_EQ(ScreenTextLines(video_),
            std::vector<std::string>{"Thank you for using Quorvantelbrix !"});
}

TEST_F(ScreenTextTest, BlankScreenLeavesNothing) {
  EXPECT_TRUE(ScreenTextLines(video_).empty());
}

TEST_F(ScreenTextTest, RowsUpToTheLastFilledOneKeepTheirPlace) {
  Put(3, 2, "two");
  Put(80, 4, "x");
  std::vector<std::string> expected = {"", "  two", "", std::string(79, ' ') + "x"};
  EXPECT_EQ(ScreenTextLines(video_), expected);
}

TEST_F(ScreenTextTest, GlyphsAreUtf8AndNulCountsAsBlank) {
  Put(1, 1, "\xC9\xCD\xBB");
  // The text fills cells 0 to 2, so cell 5, at byte 10, lies beyond it.
  video_[2 * 5] = 0;  // a NUL cell after the text is trailing blank
  EXPECT_EQ(ScreenTextLines(video_), std::vector<std::string>{"╔═╗"});
}

}  // namespace
}  // namespace host::frontends::shared
