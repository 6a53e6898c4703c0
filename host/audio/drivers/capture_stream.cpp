/*
 * Runs one capture stream through a driver's table of operations, holding the driver's link as an
 * opaque pointer that is null while nothing is open. Closing and abandoning both take the pointer
 * out first, so a second call, or the destructor's, finds nothing to do. Interleaved channels
 * become mono in a separate step that touches no stream state.
 */
#include "host/audio/drivers/capture_stream.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace host::audio {

void KeepForGood(const void* link) {
  // Never destroyed, as the links it holds: a thread of theirs may wake at the process's end.
  static auto* lock = new std::mutex;
  static auto* kept = new std::vector<const void*>;
  std::lock_guard<std::mutex> hold(*lock);
  kept->push_back(link);
}

bool CaptureStream::Open(const CaptureDevice& device, uint32_t period_frames, FramesFn on_frames,
                         FailureFn on_failure, void* user, std::string& error) {
  Close();
  if (!ops_->loaded()) {
    error = LibraryMissing;
    return false;
  }
  StreamFormat format;
  // The loss callback is copied into the calls here, so one set later reaches only the next open.
  void* link = ops_->open(device, period_frames, StreamCalls{on_frames, on_failure, user, on_loss_},
                          format, error);
  if (link == nullptr) return false;
  link_ = link;
  format_ = format;
  return true;
}

bool CaptureStream::Suspended() const {
  return link_ != nullptr && ops_->suspended != nullptr && ops_->suspended(link_);
}

bool CaptureStream::Heard(std::string& name) const {
  return link_ != nullptr && ops_->heard != nullptr && ops_->heard(link_, name);
}

void CaptureStream::Close() {
  if (void* link = std::exchange(link_, nullptr)) ops_->close(link);
}

void CaptureStream::Abandon() {
  void* link = std::exchange(link_, nullptr);
  if (link == nullptr) return;
  if (ops_->abandon == nullptr) {
    ops_->close(link);  // a close that never waits on a server is its own abandon
    return;
  }
  ops_->abandon(link);
  KeepForGood(link);
}

void DeliverChannel(const StreamCalls& calls, const float* frames, uint32_t count,
                    uint32_t channels, uint32_t pick, float* picked) {
  // Mono goes on in one call, whatever `count` is, with `pick` and `picked` unread.
  if (channels == MonoChannels) {
    calls.Frames(frames, count);
    return;
  }
  DeliverMono(
      calls, count, channels, pick,
      [frames, channels](uint32_t frame, uint32_t channel) {
        // In stereo, frame 3's channel 1 is at 3 * 2 + 1 = 7.
        return frames[size_t{frame} * channels + channel];
      },
      picked, PickChunkFrames);
}

}  // namespace host::audio
