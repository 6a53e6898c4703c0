// A synthesized plucked string at the card's input, for trying the tuner without a guitar:
// quiet for a moment after each reset of the card, then plucked, and plucked again every few
// seconds; each pluck decays, its higher harmonics faster, as a real string's do. A pure
// function of the machine time since the last reset, so every run hears the same.
#pragma once

#include <cstdint>

#include "board/clock.h"
#include "host/audio/input_source.h"

namespace host::audio::tone {

constexpr double LowestHz = 20.0;
constexpr double HighestHz = 2000.0;

constexpr double QuietAfterResetSeconds = 0.75;  // the tuner listens 0.5 s after its reset
constexpr double PluckIntervalSeconds = 4.0;
constexpr double PluckPeakLevel = 0.6;  // of full scale, below clipping with every harmonic

// A string plucked a fifth of its length from the bridge: partial h has amplitude
// sin(h pi / 5) / h (the fifth is missing), and decays faster the higher it is.
constexpr int Partials = 8;

class ToneInput final : public InputSource {
 public:
  explicit ToneInput(double hz);

  board::CardInput Jack() override;

  bool Restart(board::Ticks at);
  uint8_t SampleAt(board::Ticks at) const;

  // The level (full scale +-1) `seconds` after the last reset.
  double LevelAt(double seconds) const;

 private:
  double hz_;
  double partial_scale_ = 1.0;  // so that the partials together peak near PluckPeakLevel
  // Per partial, worked out once: the card asks for a value some 30,000 times a second while
  // the tuner waits for a pluck.
  double decay_per_second_[Partials + 1]{};
  double amplitude_[Partials + 1]{};
  board::Ticks reset_at_ = 0;
};

}  // namespace host::audio::tone
