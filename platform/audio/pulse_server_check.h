// Whether a PulseAudio server (or PipeWire's stand-in) answers, asked directly through
// libpulse with a time limit. RtAudio 5.2 keeps the device list of its last successful probe
// when the server has gone, and its own probe waits for ever on a server that hangs.
#pragma once

#include <string>

namespace platform::audio {

// Connects without starting a server; false with the reason when none answers in time.
bool PulseServerAnswers(std::string& error);

}  // namespace platform::audio
