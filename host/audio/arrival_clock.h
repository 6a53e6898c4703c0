// Whether a stream's frames keep to their own clock: each arrival is set against the time its
// first frame was due, counted at the stream's rate from the frames before it. A stream
// delivers late by its block and by the scheduler, by about the same every time; an arrival
// clearly later than the earliest the stream has lately shown lost audio in between (a server
// that stopped and went on, whether it then makes the time up in a burst or leaves it out).
// The library's thread alone asks it, once its opener has told it the rate (arrivals before
// that set nothing); it allocates nothing and takes no lock.
#pragma once

#include <atomic>
#include <cstdint>

namespace host::audio {

// An arrival later than the stream's earliest by more than its period and this lost audio.
// A period's frames arrive at once, its first one a period late. Beyond that, steady streams
// on the private servers, 30 to 45 s each with every core busy twice over, came within 10 ms
// of their earliest (PulseAudio, JACK) and within 30 to 150 ms (PipeWire; once more than
// 150); a server stopped for the shortest stall heard, half a second, comes twice this late.
// A server that delivers in 2 s blocks is allowed its 2 s.
constexpr int64_t LossLatenessNs = 250'000'000;
// The earliest arrival is the least of two windows of this long, so that a device's clock
// that drifts against the steady clock (tens of ppm) never adds up to a loss.
constexpr int64_t EarliestWindowNs = 4'000'000'000;

class ArrivalClock {
 public:
  // The stream runs at `rate_hz` in periods of `period_frames`: its next arrival sets the
  // clock. Once, from any thread.
  void Start(uint32_t rate_hz, uint32_t period_frames);
  // Frames after the `written` ones before them arrive at `now_ns` (the steady clock): true
  // when audio was lost before them. The clock then goes on from this arrival.
  bool LateArrival(int64_t now_ns, uint64_t written);

 private:
  void SetOrigin(int64_t due_ns, uint64_t frame);

  std::atomic<uint32_t> rate_hz_{0};  // stored last: with it, the allowance is there
  int64_t allowed_ns_ = 0;
  bool started_ = false;
  // Frame `origin_frame_` was due at `origin_ns_`; the earliest arrivals are kept as their
  // lateness against it.
  int64_t origin_ns_ = 0;
  uint64_t origin_frame_ = 0;
  int64_t window_end_ns_ = 0;
  int64_t earliest_ = 0;        // in the window that runs
  int64_t earlier_window_ = 0;  // in the one before it
};

}  // namespace host::audio
