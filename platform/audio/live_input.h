// The card's input from a live capture device (the system's default, or one by name), through
// RtAudio: PulseAudio first, then ALSA; mono at the device's own rate. The audio callback only
// fills a ring; machine time maps to frames through an anchor, and while the stream runs the
// audio that has arrived is the real-time clock's time base (see live_pacing.h).
#pragma once

#include <string>
#include <vector>

#include "platform/clock.h"

namespace platform::audio::live {

// Chooses the device for the next Restart; empty is the system's default. Opens nothing.
void Configure(const std::string& device_name);

// The DSP finished a reset at `at`. Opens the stream when it is closed or has died (a
// restarted sound server is picked up here); false when it cannot be opened.
bool Restart(Ticks at);

// The input at machine time `at`; 128 before the first frame, and at once when the stream dies.
uint8_t SampleAt(Ticks at);

// Why the device could not be opened or why the stream died, for one line on stderr after the
// terminal is restored; empty when nothing went wrong.
std::string Problem();

// Stops and closes the stream (at exit; safe to call when nothing is open).
void Close();

struct InputDevice {
  std::string name;
  bool is_default = false;
};
// The capture devices the PulseAudio and ALSA APIs offer, probing silenced.
std::vector<InputDevice> ListInputs(std::string& error);

}  // namespace platform::audio::live
