// How loud the input is, in the terms the tuner hears a pluck in: the program waits until a
// sample byte leaves the band of silence, 128 - NoiseLevel to 128 + NoiseLevel, so the level
// is the largest distance of a frame's converter byte from 128 among the newest frames, and
// a pluck is heard once it is above the noise level. Read from frames already in a ring, on
// the thread that reads the ring; the words are the host's status's.
#pragma once

#include <cstdint>
#include <string>

#include "host/audio/frame_ring.h"

namespace host::audio {

// How far back the level looks: long enough to hold a pluck's first peak for a glance, short
// enough to fall back soon after.
constexpr uint32_t LevelWindowMs = 300;

// The largest distance from the silent level of the converter bytes of frames [first, end) of
// `ring`: 0 for silence, 128 at most. Frames not arrived or overwritten are passed over.
int PeakDistance(const FrameRing& ring, uint64_t first, uint64_t end);

// The same over the newest LevelWindowMs of a ring filled at `rate_hz`.
int NewestPeakDistance(const FrameRing& ring, uint32_t rate_hz);

// "level 4 (heard above 10)": the peak distance against the noise level the program waits
// with, as the status says it.
std::string LevelWords(int peak_distance, int noise_level);

}  // namespace host::audio
