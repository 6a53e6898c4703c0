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
  DeliverMono(
      calls, count, channels, pick,
      [frames, channels](uint32_t frame, uint32_t channel) {
        return frames[size_t{frame} * channels + channel];
      },
      picked, PickChunkFrames);
}

}  // namespace host::audio
