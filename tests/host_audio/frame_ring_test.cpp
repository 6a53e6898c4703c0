#include "host/audio/frame_ring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace host::audio {
namespace {

constexpr uint64_t Capacity = 16;  // a power of two: the ring takes exactly this much
constexpr uint32_t MaxWrite = 4;

// Frame n holds the level n / 1000, so a read shows which frame it found.
void WriteFrames(FrameRing& ring, uint64_t first, uint32_t count) {
  std::vector<float> levels;
  for (uint32_t i = 0; i < count; ++i) levels.push_back(static_cast<float>(first + i) / 1000);
  ring.Write(levels.data(), count);
}

class FrameRingTest : public ::testing::Test {
 protected:
  // The table test also calls this for each case, so that frame numbers start again at 0.
  void SetUp() override { ring.Reset(Capacity, MaxWrite); }
  // Writes up to frame `count` (exclusive) in writes of MaxWrite.
  void FillTo(uint64_t count) {
    while (ring.Written() < count) {
      uint64_t at = ring.Written();
      // Filling to 5 makes writes of 4 and 1, so no write exceeds the size promised to Reset.
      WriteFrames(ring, at, static_cast<uint32_t>(std::min<uint64_t>(MaxWrite, count - at)));
    }
  }
  FrameRing ring;
};

TEST_F(FrameRingTest, ReadsWhatArrivedAcrossTheWrap) {
  struct Case {
    uint64_t written;
    uint64_t frame;
    FrameRead expected;
    const char* what;
  };
  // With 40 written, the 16 slots hold frames 24 to 39. The next write may replace up to four of
  // them, 24 to 27, at any moment, so the oldest readable frame is 40 - 16 + 4 = 28.
  const Case cases[] = {
      {0, 0, FrameRead::NotYet, "nothing has arrived"},
      {5, 4, FrameRead::Arrived, "the newest frame"},
      {5, 5, FrameRead::NotYet, "the frame after the newest"},
      {40, 39, FrameRead::Arrived, "after wrapping twice, the newest"},
      {40, 28, FrameRead::Arrived, "the oldest frame no write can be overwriting"},
      {40, 27, FrameRead::Overwritten, "a frame the next write may be overwriting"},
      {40, 24, FrameRead::Overwritten, "a frame that has been overwritten"},
      {40, 3, FrameRead::Overwritten, "long gone"},
  };
  for (const Case& c : cases) {
    SetUp();
    FillTo(c.written);
    // No written level is negative, so -1 left in place shows that Read stored nothing.
    float level = -1;
    EXPECT_EQ(ring.Read(c.frame, level), c.expected) << c.what;
    if (c.expected == FrameRead::Arrived) {
      EXPECT_FLOAT_EQ(level, static_cast<float>(c.frame) / 1000) << c.what;
    }
  }
}

TEST_F(FrameRingTest, KeepsTheLossesMarkedUntilReset) {
  EXPECT_EQ(ring.Losses(), 0u);
  FillTo(8);
  ring.MarkLoss(8);
  FillTo(12);
  ring.MarkLoss(12);
  EXPECT_EQ(ring.Losses(), 2u);
  EXPECT_EQ(ring.LastLossFrame(), 12u) << "the newest loss";
  ring.Reset(Capacity, MaxWrite);
  EXPECT_EQ(ring.Losses(), 0u);
  EXPECT_EQ(ring.LastLossFrame(), 0u);
}

// The level meter's one pass: the same frames as Read would let through, every one of them.
TEST_F(FrameRingTest, ExtremesOverTheFramesReadWouldLetThrough) {
  struct Case {
    uint64_t written;
    uint64_t first, end;
    bool found;
    uint64_t lowest, highest;  // the frames whose levels they are
    const char* what;
  };
  const Case cases[] = {
      {0, 0, 10, false, 0, 0, "nothing has arrived"},
      {5, 0, 5, true, 0, 4, "every frame"},
      {5, 2, 100, true, 2, 4, "frames not yet arrived are passed over"},
      {5, 5, 9, false, 0, 0, "none of them has arrived"},
      {40, 0, 40, true, 28, 39, "after wrapping, from the oldest no write can be overwriting"},
      {40, 30, 35, true, 30, 34, "a span inside"},
      {40, 3, 20, false, 0, 0, "long gone"},
  };
  for (const Case& c : cases) {
    SetUp();
    FillTo(c.written);
    float lowest = -1, highest = -1;
    EXPECT_EQ(ring.Extremes(c.first, c.end, lowest, highest), c.found) << c.what;
    if (!c.found) continue;
    EXPECT_FLOAT_EQ(lowest, static_cast<float>(c.lowest) / 1000) << c.what;
    EXPECT_FLOAT_EQ(highest, static_cast<float>(c.highest) / 1000) << c.what;
  }
}

// The level meter looks again and again as frames arrive: what it remembers of the blocks it
// read must give what a frame-by-frame read gives, across the wrap, after a pass the producer
// overtook, and after a reset. The levels repeat, with NaNs and zeros of both signs among them,
// so that a remembered block that is not the one asked for shows.
TEST_F(FrameRingTest, ExtremesLookedAtAgainAsFramesArriveReadLikeEachFrame) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<float> pattern = {0.25f, -0.0f, nan,    0.0f, -0.5f, 0.125f, nan,
                                      nan,   0.75f, -0.25f, 0.0f, -0.0f, 0.5f};
  auto level_of = [&](uint64_t frame, uint64_t seed) {
    float level = pattern[(frame * 5 + seed) % pattern.size()];
    return frame % 7 == 3 ? level * static_cast<float>(seed + 1) : level;
  };
  auto bits = [](float level) {
    uint32_t b = 0;
    std::memcpy(&b, &level, sizeof b);
    return b;
  };
  for (uint64_t seed : {0u, 1u}) {
    ring.Reset(Capacity, MaxWrite);  // a reset forgets what the last stream's looks kept
    uint64_t written = 0;
    for (uint32_t write = 0; write < 40; ++write) {
      uint32_t count = 1 + (write * 3 + static_cast<uint32_t>(seed)) % MaxWrite;
      std::vector<float> levels;
      for (uint32_t i = 0; i < count; ++i) levels.push_back(level_of(written + i, seed));
      ring.Write(levels.data(), count);
      written += count;
      // Windows of every length ending at or near the newest frame, the way the meter asks.
      for (uint64_t span : {3u, 4u, 9u, 13u, 16u, 30u}) {
        for (uint64_t past_end : {0u, 1u, 5u}) {
          uint64_t end = written + past_end > 2 ? written + past_end - 2 : 0;
          uint64_t first = end > span ? end - span : 0;
          float want_low = std::numeric_limits<float>::infinity(), want_high = -want_low;
          for (uint64_t frame = first; frame < end; ++frame) {
            float level = 0;
            if (ring.Read(frame, level) != FrameRead::Arrived) continue;
            if (level < want_low) want_low = level;
            if (level > want_high) want_high = level;
          }
          float lowest = 9, highest = 9;
          bool found = ring.Extremes(first, end, lowest, highest);
          SCOPED_TRACE(::testing::Message() << "seed " << seed << ", written " << written
                                            << ", frames " << first << " to " << end);
          ASSERT_EQ(found, want_low <= want_high);
          if (!found) continue;
          EXPECT_EQ(bits(lowest), bits(want_low));
          EXPECT_EQ(bits(highest), bits(want_high));
        }
      }
    }
  }
}

}  // namespace
}  // namespace host::audio
