// Known signals to play into the private server: a WAV file of silence followed by a sine
// tone, written with libsndfile.
#pragma once

#include <string>

namespace host::audio::testing {

constexpr int ToneFileRateHz = 48000;

// `silence_ms` of silence, then `tone_ms` of a sine at `hz` with peak `level` (full scale 1).
bool WriteTone(const std::string& path, int silence_ms, int tone_ms, double hz, double level);

}  // namespace host::audio::testing
