// Wakes a machine that waits for audio: an eventfd the audio thread makes readable once the
// frame count reaches what the waiter asked for, or at once when the stream fails. The waiter
// polls the descriptor with its others. The audio thread's side is one comparison and, when
// due, one non-blocking write.
#pragma once

#include <atomic>
#include <cstdint>

namespace platform::audio {

class FrameWakeup {
 public:
  // Creates the descriptor; false when the system has none to give.
  bool Open();
  int Fd() const { return fd_; }

  // Waiter: wake me once `frames` have been written. Store before reading the frame count,
  // so that either the waiter sees the frames or the audio thread sees the threshold.
  void Arm(uint64_t frames) { wake_at_frames_.store(frames, std::memory_order_seq_cst); }
  void Disarm() { wake_at_frames_.store(UINT64_MAX, std::memory_order_seq_cst); }
  void Drain();

  // Audio thread: the count is now `written` (stored before this call).
  void FramesWritten(uint64_t written) {
    if (written >= wake_at_frames_.load(std::memory_order_seq_cst)) Signal();
  }
  // Audio thread or waiter: wake whoever waits, regardless of the count.
  void Signal();

 private:
  int fd_ = -1;
  std::atomic<uint64_t> wake_at_frames_{UINT64_MAX};
};

}  // namespace platform::audio
