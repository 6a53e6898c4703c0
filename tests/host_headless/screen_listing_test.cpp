// The printed screen: the header's machine time, cut to the millisecond in integers, and the
// 25 rows of the screen, each without its trailing blanks.
#include "host/frontends/headless/screen_listing.h"

#include <gtest/gtest.h>

#include <string>

#include "board/video.h"

namespace host::frontends::headless {
namespace {

TEST(ScreenListingTest, HeaderTimeIsCutToTheMillisecond) {
  struct Case {
    board::Ticks at;
    const char* header;
  } cases[] = {
      {0, "--- 0.000 s"},
      {board::TimerClockHz - 1, "--- 0.999 s"},
      {board::TimerClockHz, "--- 1.000 s"},
      {board::TicksFromMs(2806), "--- 2.805 s"},  // the tick before 2.806 s: not rounded up
      {board::TicksFromMs(2806) + 1, "--- 2.806 s"},
      {board::Ticks{86400} * board::TimerClockHz, "--- 86400.000 s"},  // the longest limit
  };
  for (const Case& c : cases) EXPECT_EQ(ListingHeader(c.at), c.header) << c.at << " ticks";
}

TEST(ScreenListingTest, TwentyFiveRowsWithoutTrailingBlanks) {
  uint8_t video[board::ScreenImageBytes];
  for (size_t i = 0; i < board::ScreenImageBytes; i += 2) {
    video[i] = ' ';
    video[i + 1] = 0x07;
  }
  auto put = [&](int column, int row, const std::string& codes) {
    for (size_t i = 0; i < codes.size(); ++i)
      video[((row - 1) * board::ScreenColumns + column - 1 + i) * 2] =
          static_cast<uint8_t>(codes[i]);
  };
  put(1, 1, "\xC9\xCD\xB0 \xFF");       // a box corner, a line, a shade, then blanks
  put(5, 25, std::string("end\0", 4));  // code 00h shows as a blank too
  EXPECT_EQ(ScreenListing(video), "╔═░\n" + std::string(23, '\n') + "    end\n");
}

// With the colours, a row keeps its trailing blanks: each row is its 80 glyphs, a blank and
// its 80 attributes.
TEST(ScreenListingTest, CellsCarryEveryGlyphAndItsAttribute) {
  uint8_t video[board::ScreenImageBytes];
  for (size_t i = 0; i < board::ScreenImageBytes; i += 2) {
    video[i] = ' ';
    video[i + 1] = 0x07;
  }
  video[0] = 0xC9;  // a box corner, white on blue
  video[1] = 0x1F;
  video[2] = 0x01;  // a face, blinking yellow on red
  video[3] = 0xCE;
  std::string blank_row = std::string(80, ' ') + " " + [] {
    std::string attributes;
    for (int i = 0; i < 80; ++i) attributes += "07";
    return attributes;
  }() + "\n";
  std::string first_row = "╔☺" + std::string(78, ' ') + " 1FCE" + blank_row.substr(85);
  std::string expected = first_row;
  for (int row = 1; row < board::ScreenRows; ++row) expected += blank_row;
  EXPECT_EQ(CellListing(video), expected);
}

}  // namespace
}  // namespace host::frontends::headless
