// An audio file at the card's input, read with libsndfile (WAV, FLAC, Ogg and the rest it
// decodes; any rate and channel count, mixed to mono). It plays from its start at each reset
// of the card and loops; machine time maps to the file's frames exactly, and a value between
// two frames is interpolated linearly. Read in chunks as it plays, so any length is fine.
#pragma once

#include <cstdint>
#include <string>

#include "platform/clock.h"

namespace platform::audio::file {

// Opens the file and checks it decodes; false with a one-line reason.
bool Open(const std::string& path, std::string& error);
void Close();

bool Restart(Ticks at);
uint8_t SampleAt(Ticks at);

// The file's level (full scale +-1) `since` machine ticks after the last reset.
double LevelAfter(Ticks since);

int RateHz();
int64_t Frames();  // frames that decode; 0 for a file of no audio (heard as silence)

}  // namespace platform::audio::file
