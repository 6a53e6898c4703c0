#include "host/audio/converter_level.h"

#include <algorithm>
#include <cmath>

namespace host::audio {
namespace {

constexpr double BytesPerFullScale = 128.0;
constexpr double LowestByte = 0.0;
constexpr double HighestByte = 255.0;
constexpr double WholeNumbersOnly = 0x1p52;

}  // namespace

uint8_t ConverterByte(double level) {
  if (std::isnan(level)) return SilenceLevel;
  double byte = std::clamp(SilenceLevel + level * BytesPerFullScale, LowestByte, HighestByte);
  // To nearest, a half to the even byte, as nearbyint rounds, without its library call (every
  // conversion of a live input comes here): beyond 2^52 a double holds whole numbers only, so
  // the sum is the byte rounded.
  return static_cast<uint8_t>((byte + WholeNumbersOnly) - WholeNumbersOnly);
}

}  // namespace host::audio
