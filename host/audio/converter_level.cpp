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
  double byte = std::nearbyint(SilenceLevel + level * BytesPerFullScale);
  if (byte < LowestByte) byte = LowestByte;
  if (byte > HighestByte) byte = HighestByte;
  return static_cast<uint8_t>(byte);
}

}  // namespace host::audio
