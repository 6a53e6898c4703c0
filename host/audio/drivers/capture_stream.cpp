#include "host/audio/drivers/capture_stream.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace host::audio {

void KeepForGood(const void* link) {
  // Never destroyed, as the links it holds: a thread of theirs may wake at the process's end.
  static auto* lock = new std::mutex;
  static auto* kept = new std::vector<const void*>;
  std::lock_guard<std::mutex> hold(*lock);
  kept->push_back(link);
}

void DeliverChannel(const StreamCalls& calls, const float* frames, uint32_t count,
                    uint32_t channels, uint32_t pick, float* picked) {
  if (channels == MonoChannels) {
    calls.Frames(frames, count);
    return;
  }
  for (uint32_t start = 0; start < count; start += PickChunkFrames) {
    uint32_t chunk = std::min(PickChunkFrames, count - start);
    for (uint32_t i = 0; i < chunk; ++i) picked[i] = frames[(start + i) * channels + pick];
    calls.Frames(picked, chunk);
  }
}

}  // namespace host::audio
