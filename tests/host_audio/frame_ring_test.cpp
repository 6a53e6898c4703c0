#include "host/audio/frame_ring.h"

#include <gtest/gtest.h>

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
  void SetUp() override { ring.Reset(Capacity, MaxWrite); }
  // Writes up to frame `count` (exclusive) in writes of MaxWrite.
  void FillTo(uint64_t count) {
    while (ring.Written() < count) {
      uint64_t at = ring.Written();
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

}  // namespace
}  // namespace host::audio
