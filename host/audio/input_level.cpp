#include "host/audio/input_level.h"

#include <algorithm>

#include "host/audio/converter_level.h"

namespace host::audio {
namespace {

constexpr uint64_t MsPerSecond = 1000;

}  // namespace

int PeakDistance(const FrameRing& ring, uint64_t first, uint64_t end) {
  // A frame's byte never falls as its level rises: the bytes farthest from silence are those
  // of the lowest and the highest level.
  float lowest = 0;
  float highest = 0;
  if (!ring.Extremes(first, end, lowest, highest)) return 0;
  return std::max({0, int{ConverterByte(highest)} - int{SilenceLevel},
                   int{SilenceLevel} - int{ConverterByte(lowest)}});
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
