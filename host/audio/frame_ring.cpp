#include "host/audio/frame_ring.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cassert>
#include <limits>

#include "host/audio/wakeup.h"

namespace host::audio {

FrameRing::~FrameRing() {
  if (fd_ >= 0) close(fd_);
}

bool FrameRing::OpenWakeup() {
  if (fd_ < 0) fd_ = audio::OpenWakeup();
  return fd_ >= 0;
}

void FrameRing::DrainWakeups() {
  audio::DrainWakeups(fd_);
}

void FrameRing::Wake() {
  audio::Wake(fd_);
}

void FrameRing::Reset(uint64_t min_frames, uint32_t max_write_frames) {
  assert(min_frames > max_write_frames);
  capacity_ = std::bit_ceil(min_frames);
  mask_ = capacity_ - 1;
  guard_frames_ = max_write_frames;
  levels_ = std::make_unique<std::atomic<float>[]>(capacity_);
  written_.store(0);
  last_loss_frame_.store(0);
  losses_.store(0);
}

void FrameRing::MarkLoss(uint64_t frame) {
  last_loss_frame_.store(frame, std::memory_order_relaxed);
  losses_.fetch_add(1, std::memory_order_release);
}

void FrameRing::Write(const float* levels, uint32_t count) {
  uint64_t first = written_.load(std::memory_order_relaxed);
  // Pairs with the consumer's fence in Read: a consumer that sees one of these levels also
  // sees the count published before them, and so counts its slot as overwritten.
  std::atomic_thread_fence(std::memory_order_release);
  for (uint32_t i = 0; i < count; ++i)
    levels_[(first + i) & mask_].store(levels[i], std::memory_order_relaxed);
  written_.store(first + count, std::memory_order_seq_cst);
  if (first + count >= wake_at_frames_.load(std::memory_order_seq_cst)) Wake();
}

bool FrameRing::Extremes(uint64_t first, uint64_t end, float& lowest, float& highest) const {
  uint64_t written = Written();
  end = std::min(end, written);
  for (;;) {
    // Frames before this one may be under the producer's next write, as in Read.
    uint64_t oldest = written + guard_frames_ > capacity_ ? written + guard_frames_ - capacity_ : 0;
    first = std::max(first, oldest);
    if (first >= end) return false;
    float low = std::numeric_limits<float>::infinity();
    float high = -low;
    for (uint64_t frame = first; frame < end; ++frame) {
      float level = levels_[frame & mask_].load(std::memory_order_relaxed);
      // A NaN compares false both ways.
      if (level < low) low = level;
      if (level > high) high = level;
    }
    std::atomic_thread_fence(std::memory_order_acquire);
    written = Written();
    if (written + guard_frames_ <= capacity_ + first) {
      if (low > high) return false;  // nothing but NaNs
      lowest = low;
      highest = high;
      return true;
    }
    // The producer went on over the oldest of them meanwhile: again, from where it stands.
  }
}

}  // namespace host::audio
