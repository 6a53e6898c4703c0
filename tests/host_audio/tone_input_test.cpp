// The synthesized pluck as an object: each tone keeps its own pitch and its own reset, so two
// plugged at once hear nothing of each other.
#include "host/audio/tone_input.h"

#include <gtest/gtest.h>

#include <vector>

#include "host/audio/converter_level.h"

namespace host::audio::tone {
namespace {

std::vector<uint8_t> Bytes(const ToneInput& tone, board::Ticks from, board::Ticks step, int count) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < count; ++i) bytes.push_back(tone.SampleAt(from + i * step));
  return bytes;
}

TEST(ToneInputTest, TwoTonesKeepTheirOwnPitchAndReset) {
  const board::Ticks second = board::TicksFromSeconds(1.0);
  const board::Ticks step = board::TicksFromSeconds(0.0001);
  ToneInput low(82.41), high(329.63), lone_high(329.63);
  low.Restart(0);
  high.Restart(second);
  lone_high.Restart(second);
  // Through the jack, as the card asks, so the context handed back is the tone's own.
  board::CardInput jack = high.Jack();
  EXPECT_TRUE(jack.restart(jack.context, second));

  const board::Ticks plucked = second + board::TicksFromSeconds(QuietAfterResetSeconds + 0.1);
  EXPECT_EQ(Bytes(high, plucked, step, 200), Bytes(lone_high, plucked, step, 200))
      << "the other tone changes nothing of this one";
  EXPECT_EQ(jack.sample_at(jack.context, plucked), lone_high.SampleAt(plucked));
  EXPECT_NE(Bytes(low, plucked, step, 200), Bytes(high, plucked, step, 200))
      << "two pitches, two signals";
  EXPECT_EQ(Bytes(high, second, step, 100), std::vector<uint8_t>(100, SilenceLevel))
      << "quiet after its own reset";
  EXPECT_NE(Bytes(low, second, step, 100), std::vector<uint8_t>(100, SilenceLevel))
      << "while the one reset earlier is plucked by then";
}

}  // namespace
}  // namespace host::audio::tone
