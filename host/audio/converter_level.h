// What the host's signal sources (files, tones, live devices) share on their way to the card's
// jack: the silent level and the turn of a full-scale level into the converter's byte. The
// jack itself (CardInput) belongs to the card, in board/devices/card_input.h.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "board/devices/card_input.h"

namespace host::audio {

constexpr uint8_t SilenceLevel = board::ConverterMidLevel;

// Full scale [-1, 1] to the converter's byte, rounded to nearest and clipped to 0..255. Here,
// so that a live conversion's arithmetic runs in one piece with its reads of the ring.
inline uint8_t ConverterByte(double level) {
  constexpr double BytesPerFullScale = 128.0;
  constexpr double LowestByte = 0.0;
  constexpr double HighestByte = 255.0;
  if (std::isnan(level)) return SilenceLevel;
  double byte = std::clamp(SilenceLevel + level * BytesPerFullScale, LowestByte, HighestByte);
  // To nearest, a half to the even byte, as nearbyint rounds, without its library call (every
  // conversion of a live input comes here). The whole part and the rest are exact whatever
  // precision the processor computes in.
  int whole = static_cast<int>(byte);
  double rest = byte - whole;
  bool up = (rest > 0.5) | ((rest == 0.5) & ((whole & 1) != 0));
  return static_cast<uint8_t>(whole + int{up});
}

}  // namespace host::audio
