#include "host/audio/converter_level.h"

#include <cmath>

namespace host::audio {
namespace {

constexpr double BytesPerFullScale = 128.0;
constexpr double LowestByte = 0.0;
constexpr double HighestByte = 255.0;

}  // namespace

uint8_t ConverterByte(double level) {
  if (std::isnan(level)) return SilenceLevel;
  double byte = SilenceLevel + level * BytesPerFullScale;
  if (byte <= LowestByte) return 0;
  if (byte >= HighestByte) return static_cast<uint8_t>(HighestByte);
  // To nearest, a half to the even byte, as nearbyint rounds, without its library call: every
  // conversion of a live input comes here.
  int whole = static_cast<int>(byte);
  double rest = byte - whole;  // exact: byte lies in (0, 255)
  if (rest > 0.5 || (rest == 0.5 && (whole & 1) != 0)) ++whole;
  return static_cast<uint8_t>(whole);
}

}  // namespace host::audio
