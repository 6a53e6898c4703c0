#include "host/audio/frame_ring.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cassert>
#include <limits>

#include "host/audio/wakeup.h"

namespace host::audio {
namespace {

// A look at the level meter's 0.3 s of a 48 kHz stream reads what arrived since the last one
// and up to two part blocks; the rest it remembers. Never more than a quarter of the ring.
constexpr uint32_t LargestBlockShift = 8;
constexpr uint64_t BlocksPerRingAtLeast = 4;

// A NaN compares false both ways: it is passed over.
void Widen(float level, float& lowest, float& highest) {
  if (level < lowest) lowest = level;
  if (level > highest) highest = level;
}

}  // namespace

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
  block_shift_ = 0;
  while (block_shift_ < LargestBlockShift &&
         (capacity_ >> (block_shift_ + 1)) >= BlocksPerRingAtLeast)
    ++block_shift_;
  block_mask_ = (capacity_ >> block_shift_) - 1;
  blocks_ = std::make_unique<BlockExtremes[]>(block_mask_ + 1);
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

void FrameRing::ScanExtremes(uint64_t first, uint64_t end, float& lowest, float& highest) const {
  uint64_t frame = first;
  while (frame < end) {
    uint64_t block = frame >> block_shift_;
    uint64_t block_end = (block + 1) << block_shift_;
    if (frame == block << block_shift_ && block_end <= end) {
      BlockExtremes& known = blocks_[block & block_mask_];
      if (known.block != block) {
        float low = std::numeric_limits<float>::infinity();
        float high = -low;
        for (; frame < block_end; ++frame)
          Widen(levels_[frame & mask_].load(std::memory_order_relaxed), low, high);
        // Kept before the pass is validated: a pass that fails forgets it again.
        known = BlockExtremes{block, low, high};
      }
      Widen(known.lowest, lowest, highest);
      Widen(known.highest, lowest, highest);
      frame = block_end;
      continue;
    }
    uint64_t stop = std::min(end, block_end);
    for (; frame < stop; ++frame)
      Widen(levels_[frame & mask_].load(std::memory_order_relaxed), lowest, highest);
  }
}

void FrameRing::ForgetBlocks(uint64_t first, uint64_t end) const {
  for (uint64_t block = first >> block_shift_; block << block_shift_ < end; ++block) {
    BlockExtremes& known = blocks_[block & block_mask_];
    if (known.block == block) known = BlockExtremes{};
  }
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
    ScanExtremes(first, end, low, high);
    std::atomic_thread_fence(std::memory_order_acquire);
    written = Written();
    if (written + guard_frames_ <= capacity_ + first) {
      if (low > high) return false;  // nothing but NaNs
      lowest = low;
      highest = high;
      return true;
    }
    // The producer went on over the oldest of them meanwhile: again, from where it stands,
    // without what this pass read.
    ForgetBlocks(first, end);
  }
}

}  // namespace host::audio
