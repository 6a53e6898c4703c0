#include "host/audio/live_input.h"

#include <stdlib.h>

#include "host/audio/capture_apis.h"
#include "host/audio/live_pacing.h"

namespace platform::audio::live {
namespace {

// Listing waits this long for the slowest API; the server checks give up at 1 s.
constexpr auto ListLimit = std::chrono::milliseconds(1200);

LiveCapture& TheCapture() {
  static LiveCapture capture;
  return capture;
}

// libjack would start a JACK server of its own for a client that finds none: the tuner is an
// ordinary client, and a missing server is a missing API. Set before any thread asks.
void NeverStartAJackServer() {
  setenv("JACK_NO_START_SERVER", "1", 0);
}

}  // namespace

void Configure(const std::string& device_name) {
  NeverStartAJackServer();
  TheCapture().Configure(device_name);
}

bool Prepare() {
  return TheCapture().Prepare();
}

bool Restart(Ticks at) {
  return TheCapture().Restart(at);
}

uint8_t SampleAt(Ticks at) {
  return TheCapture().SampleAt(at);
}

std::string Problem() {
  return TheCapture().Problem();
}

std::string Status() {
  return TheCapture().Status();
}

void Close() {
  TheCapture().Close();
}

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

LiveInput::LiveInput(const std::string& device_name) {
  Configure(device_name);
}

CardInput LiveInput::Jack() {
  CardInput jack;
  jack.restart =
      +[](void* capture, Ticks at) { return static_cast<LiveCapture*>(capture)->Restart(at); };
  jack.sample_at =
      +[](void* capture, Ticks at) { return static_cast<LiveCapture*>(capture)->SampleAt(at); };
  jack.prepare = +[](void* capture) { return static_cast<LiveCapture*>(capture)->Prepare(); };
  jack.context = &TheCapture();
  return jack;
}

std::string LiveInput::Problem() const {
  return live::Problem();
}

TimeBase* LiveInput::Pacing() {
  return &Audio();
}

InputSource::StatusFunction LiveInput::Status() const {
  return live::Status;
}

void LiveInput::Close() {
  live::Close();
}

TimeBase& Audio() {
  static AudioTimeBase base(TheCapture());
  return base;
}

bool Pacing() {
  return TheCapture().Paces(WallClock::now());
}

Ticks ReachedTicks() {
  CaptureTimeline* timeline = TheCapture().Running();
  return timeline == nullptr ? 0 : timeline->ReachedTicks();
}

PacingCounters Counters() {
  return TheCapture().Counters();
}

}  // namespace platform::audio::live
