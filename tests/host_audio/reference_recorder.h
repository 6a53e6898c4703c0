// What the sound server itself adds to the latency, measured beside the live input: a plain
// libpulse recording stream with small fragments on the default source, in a thread of its
// own, that notes the wall time at which the first loud frame arrived.
#pragma once

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

namespace host::audio::testing {

class ReferenceRecorder {
 public:
  using Clock = std::chrono::steady_clock;

  // Connects and starts reading; false with a reason when the server refuses.
  bool Start(double loud_level, std::string& error);
  void Stop();
  ~ReferenceRecorder() { Stop(); }

  // When the first frame above the level arrived; empty until it has.
  std::optional<Clock::time_point> FirstLoud() const;

 private:
  void Run();

  void* stream_ = nullptr;  // pa_simple
  double loud_level_ = 0;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::atomic<int64_t> first_loud_ns_{0};
};

}  // namespace host::audio::testing
