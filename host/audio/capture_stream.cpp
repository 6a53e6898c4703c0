#include "host/audio/capture_stream.h"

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

}  // namespace host::audio
