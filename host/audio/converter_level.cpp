#include "host/audio/converter_level.h"

#include <algorithm>
#include <cmath>

namespace host::audio {
namespace {

constexpr double BytesPerFullScale = 128.0;
constexpr double LowestByte = 0.0;
constexpr double HighestByte = 255.0;

}  // namespace

uint8_t ConverterByte(double level) {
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
