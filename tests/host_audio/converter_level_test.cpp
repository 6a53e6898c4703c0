/*
 * Holds ConverterByte to its rounding and clipping. LevelOfUnrounded turns a wanted unrounded byte
 * into its level, and each such case is checked against a byte written by hand and against the C
 * library's rounding, clamped to 0 to 255. NaN, the infinities and negative zero have a test of
 * their own.
 */
#include "host/audio/converter_level.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace host::audio {
namespace {

// The level whose byte before rounding is `byte` (exactly so for the halves).
double LevelOfUnrounded(double byte) {
  // 130.5 gives 2.5 / 128 = 0.01953125 with no rounding error, so a tie reaches the converter as a
  // tie.
  return (byte - 128) / 128;
}

TEST(ConverterLevelTest, RoundsToNearestAndAHalfToTheEvenByte) {
  struct Case {
    double unrounded;
    int expected;
    const char* what;
  };
  const Case cases[] = {
      {128, 128, "silence"},
      {130.4, 130, "down to the nearest"},
      {130.6, 131, "up to the nearest"},
      {130.5, 130, "a half to the even byte below"},
      {131.5, 132, "a half to the even byte above"},
      {std::nextafter(130.5, 131.0), 131, "just above a half"},
      {std::nextafter(131.5, 131.0), 131, "just below a half"},
      {0.5, 0, "a half above the lowest byte"},
      {0.3, 0, "below a half above the lowest byte"},
      {-0.4, 0, "below the lowest byte, rounding to it"},
      {-7, 0, "clipped at the lowest byte"},
      {254.5, 254, "a half below the highest byte"},
      {254.7, 255, "near the highest byte"},
      {255.5, 255, "a half above the highest byte"},
      {300, 255, "clipped at the highest byte"},
  };
  // The second check clamps after rounding: 255.5 goes to the even 256, then down to 255.
  for (const Case& c : cases) {
    EXPECT_EQ(ConverterByte(LevelOfUnrounded(c.unrounded)), c.expected) << c.what;
    // The converter rounds as the C library's nearbyint does in its default mode.
    EXPECT_EQ(ConverterByte(LevelOfUnrounded(c.unrounded)),
              std::clamp(std::nearbyint(c.unrounded), 0.0, 255.0))
        << c.what;
  }
}

TEST(ConverterLevelTest, WhatIsNoLevel) {
  constexpr double Infinity = std::numeric_limits<double>::infinity();
  // NaN compares false with both bounds, so a clamp alone would let it through.
  EXPECT_EQ(ConverterByte(std::numeric_limits<double>::quiet_NaN()), SilenceLevel);
  EXPECT_EQ(ConverterByte(Infinity), 255);
  EXPECT_EQ(ConverterByte(-Infinity), 0);
  EXPECT_EQ(ConverterByte(-0.0), 128);
}

}  // namespace
}  // namespace host::audio
