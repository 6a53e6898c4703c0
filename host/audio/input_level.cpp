#include "host/audio/input_level.h"

#include <algorithm>
#include <cstdlib>

#include "host/audio/converter_level.h"

namespace host::audio {
namespace {

constexpr uint64_t MsPerSecond = 1000;

}  // namespace

int PeakDistance(const FrameRing& ring, uint64_t first, uint64_t end) {
  int peak = 0;
  for (uint64_t frame = first; frame < end; ++frame) {
    float level = 0;
    if (ring.Read(frame, level) != FrameRead::Arrived) continue;
    peak = std::max(peak, std::abs(int{ConverterByte(level)} - int{SilenceLevel}));
  }
  return peak;
}

int NewestPeakDistance(const FrameRing& ring, uint32_t rate_hz) {
  uint64_t end = ring.Written();
  uint64_t window = uint64_t{rate_hz} * LevelWindowMs / MsPerSecond;
  return PeakDistance(ring, end > window ? end - window : 0, end);
}

std::string LevelWords(int peak_distance, int noise_level) {
  return "level " + std::to_string(peak_distance) + " (heard above " + std::to_string(noise_level) +
         ")";
}

}  // namespace host::audio
