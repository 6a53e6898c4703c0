/*
 * Checks how far from silence the level meter finds the frames of a FrameRing, in converter steps
 * from 0 to 128. The tests write known levels into a ring, then ask PeakDistance about a span of
 * frames whose end is exclusive, or NewestPeakDistance about the window that ends at the newest
 * frame. The distance is then held against the noise level, and LevelWords puts both numbers into
 * text.
 */
#include "host/audio/input_level.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace host::audio {
namespace {

constexpr uint32_t RateHz = 1000;  // LevelWindowMs is as many frames
constexpr uint64_t WindowFrames = LevelWindowMs;
constexpr uint32_t MaxWrite = 64;

// The level of converter byte `byte` as a stream delivers it.
float LevelOfByte(int byte) {
  // Byte 0 gives -1, 128 gives 0 and 255 gives 127 / 128; all are exact in a float, so each byte
  // comes back unchanged from the converter.
  return static_cast<float>(byte - 128) / 128.0f;
}

// `count` silent frames, then `loud` at `at` (counted from the first), in one ring.
void Fill(FrameRing& ring, uint64_t count, uint64_t at, float loud) {
  std::vector<float> frames(count, 0.0f);
  // A position past the end leaves the whole ring silent.
  if (at < count) frames[at] = loud;
  for (uint64_t first = 0; first < count; first += MaxWrite)
    ring.Write(frames.data() + first,
               static_cast<uint32_t>(std::min<uint64_t>(MaxWrite, count - first)));
}

TEST(InputLevelTest, PeakDistanceOfOneFrameAmongSilence) {
  struct Case {
    float level;
    int expected;
    const char* what;
  };
  // The two sides differ by one step because silence is byte 128: full scale up would be 256 and
  // is clipped to 255, 127 steps away, while full scale down is byte 0, 128 steps away. The level
  // 10.6 / 128 becomes byte 138.6, rounded to 139, hence 11.
  const Case cases[] = {
      {0.0f, 0, "silence"},
      {10.0f / 128, 10, "ten steps up"},
      {-10.0f / 128, 10, "ten steps down"},
      {10.6f / 128, 11, "rounded as the converter rounds"},
      {1.0f, 127, "full scale up: byte 255"},
      {-1.0f, 128, "full scale down: byte 0"},
      {3.0f, 127, "clipped up"},
      {-3.0f, 128, "clipped down"},
      {std::numeric_limits<float>::quiet_NaN(), 0, "not a number: silence"},
  };
  for (const Case& c : cases) {
    FrameRing ring;
    ring.Reset(1024, MaxWrite);
    Fill(ring, 100, 40, c.level);
    EXPECT_EQ(PeakDistance(ring, 0, 100), c.expected) << c.what;
  }
}

// The frame farthest from silence, on either side, whatever the others hold.
TEST(InputLevelTest, PeakDistanceOfSeveralFrames) {
  constexpr float Nan = std::numeric_limits<float>::quiet_NaN();
  constexpr float Infinity = std::numeric_limits<float>::infinity();
  struct Case {
    std::vector<float> levels;
    int expected;
    const char* what;
  };
  // Both extremes of the span count, since either may be the farther one. For the levels above
  // silence, 0.2 * 128 = 25.6 gives byte 154 and a distance of 26; for those below, -0.1 * 128 =
  // -12.8 gives byte 115 and 13. A NaN must not hide the number beside it.
  const Case cases[] = {
      {{10.0f / 128, -20.0f / 128, 5.0f / 128}, 20, "the farthest below"},
      {{30.0f / 128, -20.0f / 128, 0.0f}, 30, "the farthest above"},
      {{0.1f, 0.2f, 0.15f}, 26, "all above silence"},
      {{-0.1f, -0.05f}, 13, "all below silence"},
      {{Nan, 5.0f / 128, Nan}, 5, "not a number among them"},
      {{Nan, Nan}, 0, "nothing but not a number"},
      {{Infinity, -0.5f}, 127, "infinity: byte 255"},
      {{0.2f, -Infinity}, 128, "minus infinity: byte 0"},
  };
  for (const Case& c : cases) {
    FrameRing ring;
    ring.Reset(1024, MaxWrite);
    ring.Write(c.levels.data(), static_cast<uint32_t>(c.levels.size()));
    EXPECT_EQ(PeakDistance(ring, 0, c.levels.size()), c.expected) << c.what;
  }
}

// A level above the noise level is what the program hears as a pluck: a byte outside
// 128 - NoiseLevel to 128 + NoiseLevel, both included in the silence.
TEST(InputLevelTest, AboveTheNoiseLevelExactlyWhenTheByteLeavesTheBandOfSilence) {
  // With noise level 10 the bytes 118 to 138 are silence; 117 and 139 are 11 steps away and are
  // heard. The comparison must stay strictly greater, or the band's two edge bytes would be heard
  // as well.
  for (int noise_level : {0, 1, 10, 99}) {
    for (int byte = 0; byte <= 255; ++byte) {
      FrameRing ring;
      ring.Reset(64, 8);
      float level = LevelOfByte(byte);
      ring.Write(&level, 1);
      bool outside = byte < 128 - noise_level || byte > 128 + noise_level;
      EXPECT_EQ(PeakDistance(ring, 0, 1) > noise_level, outside)
          << "byte " << byte << ", noise level " << noise_level;
    }
  }
}

TEST(InputLevelTest, TheNewestWindowOnly) {
  struct Case {
    uint64_t loud_back;  // frames before the newest one
    int expected;
    const char* what;
  };
  // The window starts at frame 1000 - WindowFrames. A loud frame WindowFrames - 1 before the
  // newest falls exactly there; one more step back puts it outside.
  const Case cases[] = {
      {0, 50, "the newest frame"},
      {WindowFrames - 1, 50, "the oldest frame of the window"},
      {WindowFrames, 0, "just before the window"},
  };
  for (const Case& c : cases) {
    FrameRing ring;
    // The ring holds more than the 1000 frames written, so it is the window that leaves the loud
    // frame out, not an overwrite.
    ring.Reset(4096, MaxWrite);
    constexpr uint64_t Written = 1000;
    Fill(ring, Written, Written - 1 - c.loud_back, 50.0f / 128);
    EXPECT_EQ(NewestPeakDistance(ring, RateHz), c.expected) << c.what;
  }
}

TEST(InputLevelTest, FramesNotArrivedOrOverwrittenArePassedOver) {
  FrameRing ring;
  ring.Reset(16, 4);
  // Had frame 2 been counted, the distance would be 127.
  Fill(ring, 40, 2, 1.0f);  // frame 2 is long overwritten
  EXPECT_EQ(PeakDistance(ring, 0, 40), 0) << "an overwritten frame";
  EXPECT_EQ(PeakDistance(ring, 0, 1000), 0) << "frames not yet arrived";

  FrameRing fresh;
  fresh.Reset(1024, 4);
  EXPECT_EQ(NewestPeakDistance(fresh, RateHz), 0) << "nothing arrived";
  Fill(fresh, 10, 3, -0.5f);
  // The window reaches back beyond frame 0, so its start has to stop there: an unsigned
  // subtraction would wrap to a huge frame number. The level -0.5 is byte 64, 64 steps from
  // silence.
  EXPECT_EQ(NewestPeakDistance(fresh, RateHz), 64) << "fewer frames than the window";
}

TEST(InputLevelTest, Words) {
  EXPECT_EQ(LevelWords(4, 10), "level 4 (heard above 10)");
  EXPECT_EQ(LevelWords(128, 0), "level 128 (heard above 0)");
}

}  // namespace
}  // namespace host::audio
