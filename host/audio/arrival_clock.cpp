#include "host/audio/arrival_clock.h"

#include <algorithm>

namespace host::audio {
namespace {

constexpr int64_t NsPerSecond = 1'000'000'000;

}  // namespace

void ArrivalClock::Start(uint32_t rate_hz, uint32_t period_frames) {
  if (rate_hz == 0) return;
  allowed_ns_ = LossLatenessNs + static_cast<int64_t>(period_frames) * NsPerSecond / rate_hz;
  rate_hz_.store(rate_hz, std::memory_order_release);
}

void ArrivalClock::SetOrigin(int64_t due_ns, uint64_t frame) {
  origin_ns_ = due_ns;
  origin_frame_ = frame;
}

bool ArrivalClock::LateArrival(int64_t now_ns, uint64_t written) {
  uint32_t rate_hz = rate_hz_.load(std::memory_order_acquire);
  if (rate_hz == 0) return false;
  int64_t due_ns =
      origin_ns_ + static_cast<int64_t>((written - origin_frame_) * NsPerSecond / rate_hz);
  int64_t lateness = now_ns - due_ns;
  bool lost = started_ && lateness - std::min(earliest_, earlier_window_) > allowed_ns_;
  if (!started_ || lost) {
    // The clock goes on from here: frames a server makes up later arrive early by it.
    started_ = true;
    SetOrigin(now_ns, written);
    earliest_ = earlier_window_ = 0;
    window_end_ns_ = now_ns + EarliestWindowNs;
    return lost;
  }
  earliest_ = std::min(earliest_, lateness);
  if (now_ns >= window_end_ns_) {
    // A new window; the origin moves up to this frame, its time unchanged, so that the
    // products stay small.
    SetOrigin(due_ns, written);
    earlier_window_ = earliest_;
    earliest_ = lateness;
    window_end_ns_ = now_ns + EarliestWindowNs;
  }
  return false;
}

}  // namespace host::audio
