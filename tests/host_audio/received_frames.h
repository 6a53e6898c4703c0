// What a capture stream under test has handed over, counted on its library's thread, and the
// wait for something to happen on that thread: the stream tests' one sink and one "until".
#pragma once

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>

#include "host/audio/drivers/capture_stream.h"

namespace host::audio::testing {

// "It happens", on a loaded machine.
constexpr std::chrono::seconds ArrivalLimit{5};

struct Received {
  std::atomic<uint64_t> frames{0};
  std::atomic<float> last_level{NAN};
  std::atomic<bool> out_of_range{false};  // a sample outside -1 to 1
  std::atomic<int> failures{0};
};

// The stream's callbacks, with a Received as their `user`.
inline void OnFrames(const float* frames, uint32_t count, void* user) {
  auto* received = static_cast<Received*>(user);
  for (uint32_t i = 0; i < count; ++i)
    if (!(frames[i] >= -1.0f && frames[i] <= 1.0f)) received->out_of_range = true;
  if (count > 0) received->last_level = frames[count - 1];
  received->frames += count;
}

inline void OnFailure(const char*, void* user) {
  static_cast<Received*>(user)->failures++;
}

// Opens `stream` on `device` with periods of about 20 ms, its frames and failures counted in
// `received`.
inline bool OpenInto(CaptureStream& stream, const CaptureDevice& device, Received& received,
                     std::string& error) {
  constexpr uint32_t PeriodMs = 20;
  constexpr uint32_t MsPerSecond = 1000;
  return stream.Open(device, device.rate_hz * PeriodMs / MsPerSecond, OnFrames, OnFailure,
                     &received, error);
}

// Whether done() comes true within `limit`.
template <typename Done>
bool Eventually(Done done, std::chrono::steady_clock::duration limit = ArrivalLimit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace host::audio::testing
