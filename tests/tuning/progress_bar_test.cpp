// The progress bar of a capture, watched every few milliseconds of machine time: the track,
// a mark in every column from 5 to 73, and the three rows blank once the capture is over.
#include <gtest/gtest.h>

#include "session_fixture.h"

namespace {

using namespace session_fixture;
using test_frontend::Snapshot;

constexpr char Track = '\xB2';
constexpr char Mark = '\xDB';
constexpr int Row = 14;

TEST(ProgressBarTest, MarksEveryColumnFromFiveToSeventyThreeThenClears) {
  BootWithTone(82.41);
  // Listening starts about 0.7 s in; the tone is plucked at 0.95 s; the capture takes 1.99 s.
  test_frontend::RecordPeriodically(Seconds(0.5), Seconds(3.5), board::TicksFromMs(5));
  RunProgram("x1", 8.0);

  int first_rightmost = 0, last_rightmost = 0;
  bool saw_track_untouched = false;
  const Snapshot* last_sampling = nullptr;
  for (const Snapshot& shot : Screens()) {
    if (shot.pause_ms != 0 || shot.TextAt(31, 12, 20) != "Sampling in progress") continue;
    int rightmost = 0;
    for (int column = 5; column <= 74; ++column)
      if (shot.TextAt(column, Row, 1)[0] == Mark) rightmost = column;
    if (rightmost == 0) continue;
    // Marks grow from column 5 with no gaps; the rest of the track is still shaded.
    for (int column = 5; column <= rightmost; ++column)
      ASSERT_EQ(shot.TextAt(column, Row, 1)[0], Mark) << "column " << column;
    for (int column = rightmost + 1; column <= 73; ++column) {
      ASSERT_EQ(shot.TextAt(column, Row, 1)[0], Track) << "column " << column;
      saw_track_untouched = true;
    }
    if (first_rightmost == 0) first_rightmost = rightmost;
    ASSERT_GE(rightmost, last_rightmost);
    if (last_rightmost != 0) {
      ASSERT_LE(rightmost - last_rightmost, 1) << "no column skipped between two looks 5 ms apart";
    }
    last_rightmost = rightmost;
    last_sampling = &shot;
  }
  EXPECT_EQ(first_rightmost, 5) << "the first mark, one column left of the track";
  EXPECT_EQ(last_rightmost, 73) << "the last mark, on the track's last column";
  EXPECT_TRUE(saw_track_untouched);
  ASSERT_NE(last_sampling, nullptr);
  EXPECT_EQ(last_sampling->TextAt(74, Row, 1), " ");

  // After the capture: the prompt, the heading and the bar are gone, columns 5 to 74.
  for (const Snapshot& shot : Screens()) {
    if (shot.pause_ms != 2000) continue;
    EXPECT_EQ(shot.TextAt(5, 10, 70), std::string(70, ' '));
    EXPECT_EQ(shot.TextAt(5, 14, 70), std::string(70, ' '));
    EXPECT_EQ(shot.TextAt(5, 12, 5), std::string(5, ' '));
    return;
  }
  ADD_FAILURE() << "no verdict";
}

}  // namespace
