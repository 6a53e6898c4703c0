#include "host/audio/live/capture_timeline.h"

#include <gtest/gtest.h>

#include <vector>

namespace host::audio {
namespace {

// 1193180 / 119318: exactly ten ticks a frame, so that the cases read in whole frames.
constexpr uint32_t RateHz = 119318;
constexpr board::Ticks TicksPerFrame = 10;
// More than the pacing's lookahead (597 frames here), as the live input makes it.
constexpr uint64_t MarginFrames = 700;
constexpr uint64_t RingFrames = 8192;
constexpr uint32_t MaxWriteFrames = 256;
constexpr board::Ticks AnchorTick = 1'000'000;

// Even frames sit at -0.5 of full scale (byte 64), odd ones at +0.5 (byte 192): a read shows
// which frame it found, and a point halfway between two frames reads 128.
constexpr uint8_t EvenByte = 64;
constexpr uint8_t OddByte = 192;

class CaptureTimelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ring.Reset(RingFrames, MaxWriteFrames);
    timeline.Start(&ring, RateHz, MarginFrames);
  }
  void Deliver(uint64_t count) {
    std::vector<float> levels;
    for (uint64_t i = 0; i < count; ++i)
      levels.push_back(((ring.Written() + i) % 2) ? 0.5f : -0.5f);
    for (uint64_t done = 0; done < count; done += MaxWriteFrames)
      ring.Write(levels.data() + done,
                 static_cast<uint32_t>(std::min<uint64_t>(MaxWriteFrames, count - done)));
  }
  FrameRing ring;
  CaptureTimeline timeline;
};

TEST_F(CaptureTimelineTest, ConversionsReadTheFramesTheAnchorMapsThemOn) {
  struct Case {
    uint64_t delivered_before_anchor;
    board::Ticks after_anchor;
    uint8_t expected;
    const char* what;
  };
  const Case cases[] = {
      {1000, 0, EvenByte, "the anchor falls on frame 300, the margin behind the count"},
      {1000, TicksPerFrame, OddByte, "ten ticks later, frame 301"},
      {1000, TicksPerFrame / 2, 128, "halfway between an even and an odd frame"},
      {1000, TicksPerFrame * 699, OddByte, "frame 999, the newest"},
      {10, 0, 128, "frame -690: before the first frame the input is silent"},
      {10, TicksPerFrame * 689 + TicksPerFrame / 2, 96, "halfway from silence to frame 0 (64)"},
      {0, TicksPerFrame * MarginFrames, EvenByte, "anchored before any frame came: frame 0"},
  };
  for (const Case& c : cases) {
    SetUp();
    Deliver(c.delivered_before_anchor);
    timeline.Anchor(AnchorTick);
    if (ring.Written() < MarginFrames + 1) Deliver(MarginFrames + 1);
    EXPECT_EQ(timeline.SampleAt(AnchorTick + c.after_anchor), c.expected) << c.what;
    EXPECT_EQ(timeline.LateReads(), 0u) << c.what;
    EXPECT_EQ(timeline.Reanchors(), 0u) << c.what;
  }
}

TEST_F(CaptureTimelineTest, AFrameNotYetArrivedReadsAsTheNewestAndCounts) {
  Deliver(1000);
  timeline.Anchor(AnchorTick);
  // Frame 1005 has not arrived; the newest, 999, is odd.
  EXPECT_EQ(timeline.SampleAt(AnchorTick + TicksPerFrame * (MarginFrames + 5)), OddByte);
  EXPECT_EQ(timeline.LateReads(), 1u);
  EXPECT_EQ(timeline.Reanchors(), 0u) << "a late read does not move the anchor";
}

TEST_F(CaptureTimelineTest, OverwrittenFramesMoveTheAnchorToThePresent) {
  Deliver(1000);
  timeline.Anchor(AnchorTick);
  Deliver(RingFrames + 1);  // the machine stood still while the ring went round
  board::Ticks at = AnchorTick + TicksPerFrame;
  // The anchor moves to `at`, the margin behind the count: frame 9193 - 700, odd.
  EXPECT_EQ(timeline.SampleAt(at), OddByte);
  EXPECT_EQ(timeline.Reanchors(), 1u);
  EXPECT_EQ(timeline.SampleAt(at + TicksPerFrame), EvenByte) << "reads go on from there";
  EXPECT_EQ(timeline.Reanchors(), 1u);
  EXPECT_EQ(timeline.LateReads(), 0u);
}

TEST_F(CaptureTimelineTest, ReachedTicksAndFramesNeededAgree) {
  Deliver(2000);
  timeline.Anchor(AnchorTick);
  Deliver(3000);
  board::Ticks reached = timeline.ReachedTicks();
  ASSERT_GT(reached, AnchorTick);
  for (board::Ticks t = reached - 3 * TicksPerFrame; t <= reached + 3 * TicksPerFrame; ++t)
    EXPECT_EQ(timeline.FramesNeededFor(t) <= ring.Written(), t <= reached) << "tick " << t;
  // Every conversion up to the lookahead beyond the reached time finds its frames.
  for (board::Ticks t = AnchorTick; t <= reached + PacingLookaheadTicks; t += 7)
    timeline.SampleAt(t);
  EXPECT_EQ(timeline.LateReads(), 0u);
  EXPECT_EQ(timeline.FramesNeededFor(board::NoEvent), UINT64_MAX) << "no event is never reached";
}

TEST_F(CaptureTimelineTest, OnlyALagBeyondTheLimitIsForgiven) {
  struct Case {
    board::Ticks machine_behind;  // behind the reached time
    bool forgiven;
    const char* what;
  };
  const Case cases[] = {
      {0, false, "in step with the audio"},
      {pacing::LagLimitTicks + MarginFrames * TicksPerFrame, false,
       "at the limit beyond the margin: the machine catches up"},
      {pacing::LagLimitTicks + (MarginFrames + 1) * TicksPerFrame, true, "beyond the limit"},
  };
  for (const Case& c : cases) {
    SetUp();
    Deliver(1000);
    timeline.Anchor(AnchorTick);
    Deliver(pacing::LagLimitTicks / TicksPerFrame + MarginFrames + 2000);
    board::Ticks now = timeline.ReachedTicks() - c.machine_behind;
    EXPECT_EQ(timeline.ForgiveLag(now), c.forgiven) << c.what;
    EXPECT_EQ(timeline.Reanchors(), c.forgiven ? 1u : 0u) << c.what;
    if (c.forgiven) {
      uint8_t margin_behind = (ring.Written() - MarginFrames) % 2 ? OddByte : EvenByte;
      EXPECT_EQ(timeline.SampleAt(now), margin_behind) << c.what << ": the margin behind";
      EXPECT_LE(timeline.FramesNeededFor(now), ring.Written()) << c.what << ": goes on at once";
      EXPECT_LE(timeline.ReachedTicks() - now, MarginFrames * TicksPerFrame) << c.what;
    }
  }
}

TEST_F(CaptureTimelineTest, AResetRealignsAMachineThatRanAheadOfTheAudio) {
  Deliver(1000);
  timeline.Anchor(AnchorTick);
  Deliver(1000);
  EXPECT_FALSE(timeline.Realign(timeline.ReachedTicks())) << "in step: the anchor stays";
  board::Ticks ahead =
      timeline.ReachedTicks() + board::TimerClockHz;  // a clock the audio did not pace
  EXPECT_TRUE(timeline.Realign(ahead));
  EXPECT_EQ(timeline.SampleAt(ahead), EvenByte) << "the margin behind the newest frame";
  EXPECT_EQ(timeline.LateReads(), 0u);
}

}  // namespace
}  // namespace host::audio
