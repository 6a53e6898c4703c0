#include "platform/audio/live_input.h"

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <vector>

#include "platform/audio/capture_timeline.h"
#include "platform/audio/card_input.h"
#include "platform/audio/device_match.h"
#include "platform/audio/frame_ring.h"
#include "platform/audio/frame_wakeup.h"
#include "platform/audio/live_pacing.h"
#include "platform/audio/live_state.h"
#include "platform/audio/rtaudio_stream.h"

namespace platform::audio::live {
namespace {

using rtaudio::Api;
using rtaudio::Device;

// A device period of 20 ms keeps the audio's steps small against the 100 ms the player may
// hear (some 55 ms in all with the anchor's margin), and the audio threads' wakeups few: with
// 5 ms periods they cost the whole process three times the CPU. The anchor puts the machine
// two periods and some scheduling jitter behind the newest frame, so that a late period does
// not stall it at once.
constexpr uint32_t PeriodMs = 20;
constexpr uint32_t AnchorPeriods = 2;
constexpr uint32_t JitterMs = 5;
constexpr uint32_t MsPerSecond = 1000;
constexpr uint32_t MonoChannels = 1;  // the wrapper opens every stream mono
// A few seconds of frames, far more than the machine may lag before it is let off the backlog,
// so that nothing it samples is overwritten while it runs; the guard is more than any single
// period RtAudio hands over.
constexpr uint64_t RingSeconds = 4;
constexpr uint32_t RingGuardSeconds = 1;
constexpr size_t ReasonChars = 240;

// One opened stream and what its thread fills. An abandoned stream keeps it, never freed: it
// stays in Abandoned for the life of the process.
struct Capture {
  rtaudio::CaptureStream stream;
  FrameRing ring;
  std::string name;  // as the device list shows it
  std::atomic<bool> failed{false};
  char failure[ReasonChars] = {};  // written before `failed`
};

std::string Configured;
Capture* Current = nullptr;
// Never destroyed: the list, like what it holds, lives as long as the process.
std::vector<Capture*>& Abandoned() {
  static auto* captures = new std::vector<Capture*>;
  return *captures;
}
bool Dead = false;  // the capture failed or stalled; closed at the next Restart
CaptureTimeline Timeline;
FrameWakeup Wake;
std::string ProblemText;
PacingCounters Earlier;  // of the captures before Current

void OnFrames(const float* frames, uint32_t count, void* user) {
  auto* capture = static_cast<Capture*>(user);
  capture->ring.Write(frames, count, MonoChannels);
  Wake.FramesWritten(capture->ring.Written());
}

void OnFailure(const char* reason, void* user) {
  auto* capture = static_cast<Capture*>(user);
  std::strncpy(capture->failure, reason, ReasonChars - 1);
  capture->failed.store(true, std::memory_order_release);
  Wake.Signal();
}

std::string DisplayName(const Device& device) {
  return std::string(rtaudio::ApiName(device.api)) + ": " + device.name;
}

struct DeviceList {
  std::vector<Device> devices;
  std::vector<std::string> names;  // distinct, in the same order
  std::string error;               // why an API offered nothing
  std::optional<size_t> default_index;
};

// The capture devices of `apis`, in that order.
DeviceList Probe(std::initializer_list<Api> apis) {
  DeviceList list;
  for (Api api : apis) {
    std::string error;
    std::vector<Device> found = rtaudio::ProbeInputs(api, error);
    if (found.empty()) {
      list.error +=
          (list.error.empty() ? "" : "; ") + std::string(rtaudio::ApiName(api)) + ": " + error;
      continue;
    }
    // The system's default is the first API's: PulseAudio's default source when a server
    // answers, ALSA's default device otherwise.
    if (!list.default_index) {
      auto marked =
          std::find_if(found.begin(), found.end(), [](const Device& d) { return d.is_default; });
      list.default_index =
          list.devices.size() + (marked == found.end() ? 0 : marked - found.begin());
    }
    for (const Device& device : found) {
      list.devices.push_back(device);
      list.names.push_back(DisplayName(device));
    }
  }
  MakeNamesDistinct(list.names);
  return list;
}

// Blocks until the first frames arrive, the stream fails, or StallLimit passes.
bool AwaitFirstFrames(Capture& capture) {
  WallClock::time_point deadline = WallClock::now() + StallLimit;
  Wake.Arm(1);
  bool arrived = false;
  for (;;) {
    arrived = capture.ring.Written() > 0;
    if (arrived || capture.failed.load(std::memory_order_acquire)) break;
    WallClock::time_point now = WallClock::now();
    if (now >= deadline) break;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
    pollfd fd{Wake.Fd(), POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(left)) > 0) Wake.Drain();
  }
  Wake.Disarm();
  return arrived;
}

void KeepCounters() {
  Earlier.reanchors += Timeline.Reanchors();
  Earlier.late_reads += Timeline.LateReads();
}

// Closes a capture, or abandons one that stalled without failing: its server may hold its
// thread for good.
void Release(Capture* capture, bool stalled) {
  if (stalled) {
    capture->stream.Abandon();
    Abandoned().push_back(capture);
  } else {
    capture->stream.Close();
    delete capture;
  }
}

void DropCurrent() {
  if (Current == nullptr) return;
  KeepCounters();
  Release(Current, Dead && !Current->failed.load(std::memory_order_acquire));
  Current = nullptr;
  Dead = false;
}

// Opens `device` and waits for its first frames; on failure a reason in `error`.
Capture* OpenCapture(const Device& device, const std::string& name, std::string& error) {
  auto* capture = new Capture;
  capture->name = name;
  uint32_t rate = device.rate_hz;
  capture->ring.Reset(RingSeconds * rate, RingGuardSeconds * rate);
  uint32_t period_frames = std::max<uint32_t>(1, rate * PeriodMs / MsPerSecond);
  std::string reason;
  if (!capture->stream.Open(device, period_frames, OnFrames, OnFailure, capture, reason)) {
    error = "cannot open capture device '" + name + "': " + reason;
    delete capture;
    return nullptr;
  }
  if (!AwaitFirstFrames(*capture)) {
    bool failed = capture->failed.load(std::memory_order_acquire);
    error =
        "capture device '" + name + "' " +
        (failed ? std::string("failed: ") + capture->failure : std::string("delivers no audio"));
    Release(capture, !failed);
    return nullptr;
  }
  return capture;
}

// The device chosen by name, among those of every API.
Capture* OpenNamed(std::string& error) {
  DeviceList list = Probe({Api::Pulse, Api::Alsa});
  if (list.devices.empty()) {
    error = "no capture device found (" + list.error + ")";
    return nullptr;
  }
  std::optional<size_t> index = FindDevice(list.names, Configured, error);
  if (!index) return nullptr;
  return OpenCapture(list.devices[*index], list.names[*index], error);
}

// The system's default: PulseAudio's default source, else ALSA's default device. ALSA is not
// probed while PulseAudio serves: probing opens every card's devices.
Capture* OpenDefault(std::string& error) {
  std::string reasons;
  for (Api api : {Api::Pulse, Api::Alsa}) {
    DeviceList list = Probe({api});
    std::string reason = list.error;
    if (list.default_index) {
      size_t i = *list.default_index;
      if (Capture* capture = OpenCapture(list.devices[i], list.names[i], reason)) return capture;
    }
    reasons += (reasons.empty() ? "" : "; ") + reason;
  }
  error = "no capture device could be opened (" + reasons + ")";
  return nullptr;
}

uint64_t MarginFrames(uint32_t rate_hz, uint32_t period_frames) {
  uint64_t margin =
      uint64_t{AnchorPeriods} * period_frames + uint64_t{JitterMs} * rate_hz / MsPerSecond;
  // Never less than the pacing's own lookahead: a fresh anchor lets the machine go on at once.
  uint64_t lookahead = PacingLookaheadTicks * rate_hz / TimerClockHz + 2;
  return std::max(margin, lookahead);
}

bool Alive() {
  if (Current == nullptr || Dead) return false;
  if (Current->failed.load(std::memory_order_acquire)) {
    state::MarkDead(std::string("failed: ") + Current->failure);
    return false;
  }
  return true;
}

}  // namespace

namespace state {

CaptureTimeline* Running() {
  return Alive() ? &Timeline : nullptr;
}

uint64_t Written() {
  return Alive() ? Current->ring.Written() : 0;
}

FrameWakeup& Wakeup() {
  Wake.Open();
  return Wake;
}

void MarkDead(const std::string& reason) {
  if (Current == nullptr || Dead) return;
  Dead = true;
  ProblemText = "capture device '" + Current->name + "' " + reason;
}

}  // namespace state

void Configure(const std::string& device_name) {
  Configured = device_name;
}

bool Restart(Ticks at) {
  if (Alive()) {
    Timeline.Realign(at);
    return true;
  }
  DropCurrent();
  if (!Wake.Open()) {
    ProblemText = "cannot wait for audio: no event descriptor";
    return false;
  }
  std::string error;
  Capture* capture = Configured.empty() ? OpenDefault(error) : OpenNamed(error);
  if (capture == nullptr) {
    ProblemText = error;
    return false;
  }
  Current = capture;
  uint32_t rate = capture->stream.RateHz();
  Timeline.Start(&capture->ring, rate, MarginFrames(rate, capture->stream.PeriodFrames()));
  Timeline.Anchor(at);
  ProblemText.clear();
  return true;
}

uint8_t SampleAt(Ticks at) {
  if (!Alive()) return SilenceLevel;
  return Timeline.SampleAt(at);
}

std::string Problem() {
  Alive();  // a failure the audio thread reported becomes the problem here
  return ProblemText;
}

void Close() {
  DropCurrent();
}

std::vector<InputDevice> ListInputs(std::string& error) {
  DeviceList list = Probe({Api::Pulse, Api::Alsa});
  std::vector<InputDevice> inputs;
  for (size_t i = 0; i < list.devices.size(); ++i)
    inputs.push_back({list.names[i], list.default_index == i});
  if (inputs.empty()) error = "no capture device found (" + list.error + ")";
  return inputs;
}

PacingCounters Counters() {
  PacingCounters counters = Earlier;
  if (Current != nullptr) {
    counters.reanchors += Timeline.Reanchors();
    counters.late_reads += Timeline.LateReads();
    counters.frames = Current->ring.Written();
    counters.rate_hz = Current->stream.RateHz();
  }
  return counters;
}

}  // namespace platform::audio::live
