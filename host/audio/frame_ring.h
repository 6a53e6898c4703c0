// The frames a capture device has delivered, mono, in a ring a few seconds deep: one producer
// (the audio thread) writes and publishes a running frame count, one consumer (the machine)
// reads frames by number and learns whether a frame has not arrived yet or was overwritten,
// and may ask to be woken (an eventfd made readable) once the count reaches what it needs.
// Allocates only in Reset; Write takes no lock, and makes one non-blocking write when due.
// The producer also marks where the frames stop following one another (audio the server or
// the library lost: a stall, a hole, an overrun), by the frame that follows the gap.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace host::audio {

enum class FrameRead { Arrived, NotYet, Overwritten };

class FrameRing {
 public:
  FrameRing() = default;
  ~FrameRing();
  FrameRing(const FrameRing&) = delete;
  FrameRing& operator=(const FrameRing&) = delete;

  // Room for at least `min_frames`; `max_write_frames` bounds one Write, so that a frame the
  // producer may be overwriting while it is read counts as overwritten. Not while writing.
  void Reset(uint64_t min_frames, uint32_t max_write_frames);

  // Producer: `count` mono frames (a driver has picked or mixed its channels already).
  void Write(const float* levels, uint32_t count);

  // Frames written since Reset.
  uint64_t Written() const { return written_.load(std::memory_order_seq_cst); }

  // Consumer: frame number `frame` (counted from 0 since Reset) into `level`. Here, so that
  // a conversion's two reads cost no calls.
  FrameRead Read(uint64_t frame, float& level) const {
    if (frame >= Written()) return FrameRead::NotYet;
    level = levels_[frame & mask_].load(std::memory_order_relaxed);
    // Validated after the load: the producer may have started on this slot in the meantime,
    // up to one write ahead of the count it has published.
    std::atomic_thread_fence(std::memory_order_acquire);
    uint64_t written = Written();
    if (written - frame + guard_frames_ > capacity_) return FrameRead::Overwritten;
    return FrameRead::Arrived;
  }
  // Consumer: the lowest and the highest level among frames [first, end) that have arrived
  // and not been overwritten, a NaN passed over, in one pass that validates once; false when
  // there is no such level. The level meter looks at the newest 0.3 s ten times a second:
  // a whole block of frames read once is remembered, and never read again.
  bool Extremes(uint64_t first, uint64_t end, float& lowest, float& highest) const;

  // Producer: audio was lost just before frame `frame` (the next one written, as a rule).
  void MarkLoss(uint64_t frame);
  // Consumer: how many losses were marked since Reset, and the frame after the newest one
  // (0 with none). The frame is stored before the count, so a count seen has its frame.
  uint64_t Losses() const { return losses_.load(std::memory_order_acquire); }
  uint64_t LastLossFrame() const { return last_loss_frame_.load(std::memory_order_relaxed); }

  // The wake-up: its descriptor, made once; false when the system has none to give.
  bool OpenWakeup();
  int WakeFd() const { return fd_; }
  // Consumer: wake me once `frames` have been written. Stored before the frame count is read,
  // so that either the consumer sees the frames or the producer sees the threshold.
  void Arm(uint64_t frames) { wake_at_frames_.store(frames, std::memory_order_seq_cst); }
  void Disarm() { wake_at_frames_.store(UINT64_MAX, std::memory_order_seq_cst); }
  void DrainWakeups();
  // Producer or consumer: wake whoever waits, regardless of the count (a stream that failed).
  void Wake();

 private:
  // The lowest and highest level of a block of frames that has been read and validated: a
  // frame's level never changes once written, so it holds for as long as the block is not
  // overwritten. Lowest above highest: nothing but NaNs. The consumer's alone.
  struct BlockExtremes {
    uint64_t block = UINT64_MAX;  // which block it is; none yet
    float lowest = 0;
    float highest = 0;
  };
  // Scans frames [first, end), remembering the whole blocks among them that it read afresh.
  void ScanExtremes(uint64_t first, uint64_t end, float& lowest, float& highest) const;
  void ForgetBlocks(uint64_t first, uint64_t end) const;

  std::unique_ptr<std::atomic<float>[]> levels_;
  uint64_t capacity_ = 0;                    // a power of two
  std::unique_ptr<BlockExtremes[]> blocks_;  // a slot for each block the ring holds
  uint32_t block_shift_ = 0;                 // a block is 1 << block_shift_ frames
  uint64_t block_mask_ = 0;
  uint64_t mask_ = 0;
  uint64_t guard_frames_ = 0;
  // seq_cst: the consumer's wakeup threshold is read after this store, see Arm.
  std::atomic<uint64_t> written_{0};
  std::atomic<uint64_t> wake_at_frames_{UINT64_MAX};
  std::atomic<uint64_t> losses_{0};
  std::atomic<uint64_t> last_loss_frame_{0};
  int fd_ = -1;
};

}  // namespace host::audio
