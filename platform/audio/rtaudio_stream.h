// The one place that speaks RtAudio: probing the capture devices of the PulseAudio, JACK and
// ALSA APIs, and running one mono capture stream. RtAudio's quirks stay in here: no exception gets
// out, the stale first buffer is dropped, a stream that reports an error is stopped by its own
// thread, and probing says nothing on the terminal. Any call may hang on a server that stopped
// answering: callers run them on a DeadlineJob. Knows nothing of machine time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class RtAudio;

namespace platform::audio::rtaudio {

enum class Api { Pulse, Jack, Alsa };

struct Device {
  Api api = Api::Pulse;
  std::string name;  // as the API reports it
  int ordinal = 1;   // the how-manieth capture device of its API with this name
  bool is_default = false;
  uint32_t rate_hz = 0;  // the device's own rate
};

const char* ApiName(Api api);  // "pulse", "jack", "alsa"

// The devices of `api` with at least one input channel; empty, with a reason, when the API
// has none (no sound server, no card).
std::vector<Device> ProbeInputs(Api api, std::string& error);

// Called on the stream's own thread, which must not wait for anything: frames that arrived
// (mono), and once, the stream failed and stops (`reason` is gone after the call).
using FramesFn = void (*)(const float* frames, uint32_t count, void* user);
using FailureFn = void (*)(const char* reason, void* user);

struct StreamLink;  // what the stream's thread sees of its stream

class CaptureStream {
 public:
  CaptureStream() = default;
  ~CaptureStream() { Close(); }
  CaptureStream(const CaptureStream&) = delete;
  CaptureStream& operator=(const CaptureStream&) = delete;

  // Opens `device` mono at its own rate with periods of about `period_frames`, and starts it.
  bool Open(const Device& device, uint32_t period_frames, FramesFn on_frames, FailureFn on_failure,
            void* user, std::string& error);
  uint32_t RateHz() const { return rate_hz_; }
  uint32_t PeriodFrames() const { return period_frames_; }

  // Stops and closes; waits for the stream's thread, which returns within a period unless
  // its server hangs.
  void Close();
  // Leaves a stream whose thread may never return (a server that stopped answering) to
  // itself: it is never closed and never calls back again.
  void Abandon();

 private:
  RtAudio* audio_ = nullptr;
  StreamLink* link_ = nullptr;
  uint32_t rate_hz_ = 0;
  uint32_t period_frames_ = 0;
};

}  // namespace platform::audio::rtaudio
