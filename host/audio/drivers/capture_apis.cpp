#include "host/audio/drivers/capture_apis.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "host/audio/drivers/deadline_job.h"
#if QUORV_WITH_PIPEWIRE
#include "host/audio/drivers/pipewire_capture.h"
#endif
#if QUORV_WITH_PULSE
#include "host/audio/drivers/pulse_capture.h"
#endif
#if QUORV_WITH_JACK
#include "host/audio/drivers/jack_capture.h"
#endif
#if QUORV_WITH_ALSA
#include "host/audio/drivers/alsa_capture.h"
#endif

namespace host::audio::live {
namespace {

using Device = CaptureDevice;

// A device period of 20 ms keeps the audio's steps small against the 100 ms the player may
// hear (some 55 ms in all with the anchor's margin), and the audio threads' wakeups few: with
// 5 ms periods they cost the whole process three times the CPU.
constexpr uint32_t PeriodMs = 20;
constexpr uint32_t MsPerSecond = 1000;
// A few seconds of frames, more than the longest block a server delivers (2 s) with its margin,
// so that nothing the machine samples is overwritten while it runs; the guard is more than any
// single period a stream hands over.
constexpr uint64_t RingSeconds = 8;
constexpr uint32_t RingGuardSeconds = 1;

struct CaptureApi {
  Api api;
  std::vector<Device> (*probe)(std::string& error);
  const StreamOps* stream;
};

// The capture APIs, in the order the system's default tries them. PipeWire first, natively:
// where it runs, its own stream costs the machine less than the PulseAudio protocol through
// pipewire-pulse, and where it does not, its connection fails at once. PulseAudio next: what
// other desktops serve. JACK then: a JACK server that runs owns the card. ALSA last: its own
// default may lead through the pulse plugin to a server already asked. Each is spoken through
// its own library, loaded when the API is first asked; a build leaves out any of them.
const CaptureApi BuiltApis[] = {
#if QUORV_WITH_PIPEWIRE
    {Api::PipeWire, pipewire::ProbeInputs, &pipewire::Stream},
#endif
#if QUORV_WITH_PULSE
    {Api::Pulse, pulse::ProbeInputs, &pulse::Stream},
#endif
#if QUORV_WITH_JACK
    {Api::Jack, jack::ProbeInputs, &jack::Stream},
#endif
#if QUORV_WITH_ALSA
    {Api::Alsa, alsa::ProbeInputs, &alsa::Stream},
#endif
    {},  // the end, so that a build with none still has a table
};
const std::span<const CaptureApi> Apis(BuiltApis, std::size(BuiltApis) - 1);

// Only an API of the table has devices to open.
const CaptureApi& ApiOf(Api api) {
  return *std::find_if(Apis.begin(), Apis.end(),
                       [api](const CaptureApi& a) { return a.api == api; });
}

void OnFrames(const float* frames, uint32_t count, void* user) {
  auto* capture = static_cast<OpenedStream*>(user);
  int64_t now = SteadyNs();
  int64_t last = capture->last_arrival_ns.load(std::memory_order_relaxed);
  if (last == 0) {
    capture->first_arrival_ns.store(now, std::memory_order_relaxed);
  } else if (now - last > capture->longest_gap_ns.load(std::memory_order_relaxed)) {
    capture->longest_gap_ns.store(now - last, std::memory_order_relaxed);
  }
  capture->last_arrival_ns.store(now, std::memory_order_relaxed);
  uint64_t written = capture->ring.Written();
  if (capture->arrivals.LateArrival(now, written)) capture->ring.MarkLoss(written);
  capture->ring.Write(frames, count);
}

void OnLoss(void* user) {
  auto* capture = static_cast<OpenedStream*>(user);
  capture->ring.MarkLoss(capture->ring.Written());
}

void OnFailure(const char* reason, void* user) {
  auto* capture = static_cast<OpenedStream*>(user);
  std::strncpy(capture->failure, reason, ReasonChars - 1);
  capture->failed.store(true, std::memory_order_release);
  capture->ring.Wake();
}

std::string DisplayName(const Device& device) {
  return std::string(ApiName(device.api)) + ": " + device.name;
}

}  // namespace

int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(WallClock::now().time_since_epoch())
      .count();
}

std::string Join(const std::string& a, const std::string& b) {
  return a.empty() ? b : b.empty() ? a : a + "; " + b;
}

std::string JoinMostUsefulFirst(std::vector<std::string> reasons) {
  auto rank = [](const std::string& reason) {
    if (IsNoAnswer(reason)) return 0;
    if (reason.ends_with(std::string(": ") + LibraryMissing)) return 3;
    if (reason.ends_with(NoServerRunning)) return 2;
    return 1;
  };
  std::stable_sort(reasons.begin(), reasons.end(),
                   [&](const std::string& a, const std::string& b) { return rank(a) < rank(b); });
  std::string joined;
  for (const std::string& reason : reasons) joined = Join(joined, reason);
  return joined;
}

std::string NoAnswer(Api api) {
  return std::string(ApiName(api)) + ": did not answer within 1 s";
}

std::string NotAnsweredYet(Api api, std::string_view waited) {
  if (waited.empty()) return NoAnswer(api);
  return std::string(ApiName(api)) + ": the server did not answer within " + std::string(waited);
}

namespace {

// One API's probe, left behind when it overruns.
struct ProbeResult {
  std::vector<Device> devices;
  std::string error;
};

// The capture devices of every API, probed side by side; an API that has not answered by
// `deadline` is named in the error.
}  // namespace

DeviceList ProbeAll(WallClock::time_point deadline) {
  struct Running {
    Api api;
    std::shared_ptr<ProbeResult> result;
    std::shared_ptr<DeadlineJob> job;
  };
  std::vector<Running> running;
  for (const CaptureApi& api : Apis) {
    auto result = std::make_shared<ProbeResult>();
    auto probe = api.probe;
    running.push_back({api.api, result, DeadlineJob::Start([result, probe] {
                         result->devices = probe(result->error);
                       })});
  }
  DeviceList list;
  std::vector<std::string> reasons;
  if (Apis.empty()) reasons.push_back(NoDriver);
  for (Running& r : running) {
    if (!r.job || !r.job->WaitUntil(deadline)) {
      reasons.push_back(NoAnswer(r.api));
      continue;
    }
    const std::vector<Device>& found = r.result->devices;
    if (found.empty()) {
      reasons.push_back(std::string(ApiName(r.api)) + ": " + r.result->error);
      continue;
    }
    // The system's default is the first API's that answers: PipeWire's default source when
    // a server answers, else PulseAudio's, else JACK's, else ALSA's default device.
    if (!list.default_index) {
      auto marked =
          std::find_if(found.begin(), found.end(), [](const Device& d) { return d.is_default; });
      list.default_index =
          list.devices.size() + (marked == found.end() ? 0 : marked - found.begin());
    }
    for (const Device& device : found) {
      list.devices.push_back(device);
      list.names.push_back(DisplayName(device));
      list.channel_counts.push_back(ChannelCount(device));
    }
  }
  MakeNamesDistinct(list.names);
  list.error = JoinMostUsefulFirst(std::move(reasons));
  return list;
}

namespace {

// Opens `device` on the calling thread (a job's); null with a reason in `error`.
OpenedStream* OpenCapture(const Device& device, const std::string& name, std::string& error) {
  auto* capture = new OpenedStream;
  capture->api = device.api;
  capture->name = name;
  uint32_t rate = device.rate_hz;
  capture->ring.Reset(RingSeconds * rate, RingGuardSeconds * rate);
  if (!capture->ring.OpenWakeup()) {
    error = "cannot wait for audio: no event descriptor";
    delete capture;
    return nullptr;
  }
  uint32_t period_frames = std::max<uint32_t>(1, rate * PeriodMs / MsPerSecond);
  capture->stream = std::make_unique<CaptureStream>(*ApiOf(device.api).stream);
  capture->stream->HearLosses(OnLoss);
  std::string reason;
  if (!capture->stream->Open(device, period_frames, OnFrames, OnFailure, capture, reason)) {
    error = "cannot open capture device '" + name + "': " + reason;
    delete capture;
    return nullptr;
  }
  capture->arrivals.Start(capture->stream->RateHz(), capture->stream->PeriodFrames());
  capture->opened_at = WallClock::now();
  return capture;
}

}  // namespace

const char* const NoDriver = "this build has no capture driver";

std::vector<Api> DefaultOrder() {
  std::vector<Api> order;
  for (const CaptureApi& api : Apis) order.push_back(api.api);
  return order;
}

OpenedStream* OpenDefaultOf(Api api, std::string& reason) {
  std::string error;
  std::vector<Device> found = ApiOf(api).probe(error);
  if (found.empty()) {
    reason = std::string(ApiName(api)) + ": " + error;
    return nullptr;
  }
  auto marked =
      std::find_if(found.begin(), found.end(), [](const Device& d) { return d.is_default; });
  Device device = marked == found.end() ? found.front() : *marked;
  device.follows_default = true;
  return OpenCapture(device, DisplayName(device), reason);
}

OpenedStream* OpenNamed(const std::string& wanted, WallClock::time_point probe_deadline,
                        std::string& error) {
  DeviceList list = ProbeAll(probe_deadline);
  if (list.devices.empty()) {
    error = "no capture device found (" + list.error + ")";
    return nullptr;
  }
  uint32_t channel = MixAllChannels;
  std::optional<size_t> index =
      ChooseDevice(list.names, list.channel_counts, wanted, channel, error);
  if (!index) {
    if (!list.error.empty()) error += " (" + list.error + ")";
    return nullptr;
  }
  Device chosen = list.devices[*index];
  chosen.channel = channel;
  std::string name = list.names[*index];
  if (channel != MixAllChannels) name += ChannelMark + std::to_string(channel);
  return OpenCapture(chosen, name, error);
}

}  // namespace host::audio::live
