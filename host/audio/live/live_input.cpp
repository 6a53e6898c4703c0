#include "host/audio/live/live_input.h"

#include <stdlib.h>

#include "host/audio/drivers/capture_apis.h"
#include "host/audio/input_level.h"

namespace host::audio::live {
namespace {

// Listing waits this long for the slowest API; the server checks give up at 1 s.
constexpr auto ListLimit = std::chrono::milliseconds(1200);

// libjack would start a JACK server of its own for a client that finds none: the tuner is an
// ordinary client, and a missing server is a missing API. Set before any thread asks.
void NeverStartAJackServer() {
  setenv("JACK_NO_START_SERVER", "1", 0);
}

}  // namespace

std::vector<InputDevice> ListInputs(std::string& error) {
  NeverStartAJackServer();
  DeviceList list = ProbeAll(WallClock::now() + ListLimit);
  std::vector<InputDevice> inputs;
  for (size_t i = 0; i < list.devices.size(); ++i)
    inputs.push_back({list.names[i], list.default_index == i, list.devices[i].channel_names});
  if (inputs.empty())
    error = "no capture device found (" + list.error + ")";
  else
    error = list.error;
  return inputs;
}

bool DeviceRefused(const std::string& wanted, std::string& error) {
  NeverStartAJackServer();
  DeviceList list = ProbeAll(WallClock::now() + ListLimit);
  if (list.devices.empty() || IsNoAnswer(list.error)) return false;
  if (NamesNoChannel(list.names, list.channel_counts, wanted, error)) return true;
  if (!FitsNoDevice(list.names, wanted)) return false;
  uint32_t channel = MixAllChannels;
  return !ChooseDevice(list.names, list.channel_counts, wanted, channel, error);
}

LiveInput::LiveInput(const std::string& device_name) {
  NeverStartAJackServer();
  capture_.Configure(device_name);
}

board::CardInput LiveInput::Jack() {
  board::CardInput input;
  input.restart = +[](void* capture, board::Ticks at) {
    return static_cast<LiveCapture*>(capture)->Restart(at);
  };
  input.sample_at = +[](void* capture, board::Ticks at) {
    return static_cast<LiveCapture*>(capture)->SampleAt(at);
  };
  input.broke_at = +[](void* capture, board::Ticks at) {
    return static_cast<const LiveCapture*>(capture)->BrokeAt(at);
  };
  input.prepare = +[](void* capture) { return static_cast<LiveCapture*>(capture)->Prepare(); };
  input.context = &capture_;
  return input;
}

std::string LiveInput::Problem() {
  return capture_.Problem();
}

pacing::TimeBase* LiveInput::Pacing() {
  return &audio_;
}

InputSource::StatusFunction LiveInput::Status() {
  return [this] { return capture_.Status(); };
}

InputSource::LevelFunction LiveInput::Level() {
  return [this]() -> std::optional<int> {
    const CaptureTimeline* running = capture_.Running();
    const FrameRing* ring = capture_.Ring();
    if (running == nullptr || ring == nullptr) return std::nullopt;
    return NewestPeakDistance(*ring, static_cast<uint32_t>(running->RateHz()));
  };
}

void LiveInput::Close() {
  capture_.Close();
}

}  // namespace host::audio::live
