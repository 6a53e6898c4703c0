// Which signal reaches the card's input, as the command line names it: the system's capture
// device or one by name (live), an audio file, a synthesized pluck, or no card at all. Parses
// the name, gets the source ready before the machine starts, and names the fitting the board
// is powered on with.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "board/wiring.h"
#include "host/pacing/time_base.h"

namespace app {

enum class InputKind { Live, File, Tone, None };

struct InputChoice {
  InputKind kind = InputKind::Live;
  std::string device;  // Live: empty for the system's default
  std::string path;    // File
  double tone_hz = 0;  // Tone
};

// "default", "device:NAME", "tone:HZ", "none" or a file path; false with a one-line reason.
bool ParseInputChoice(std::string_view text, InputChoice& choice, std::string& error);

// Makes the source the card hears, the one place an input's kind is looked at: opens a file
// (refusing one that is missing, unreadable or not audio), tunes a tone, names a live device
// (opened at the card's first reset itself).
bool PrepareInput(const InputChoice& choice, std::string& error);

// The card the machine gets at `base_port` for the input PrepareInput got ready, its jack
// plugged into that source; no card for InputKind::None.
board::wiring::SoundCardFitting FittingFor(uint16_t base_port);

// A live device that could not be opened or died, or a file that no longer reads as audio:
// one line for stderr, once the terminal is restored. Empty otherwise.
std::string InputProblem();

void CloseInput();

// What paces a real-time machine besides the wall clock: a live device's audio; null for
// the other inputs.
host::pacing::TimeBase* InputTimeBase();

// What the card hears, for a front end's status: a live device's name, or why there is none;
// empty for the other inputs, which have nothing to say.
std::function<std::string()> InputStatus();

// How loud the card's input is (host/audio/input_level.h), for a front end's status: a live
// device's, while it delivers; null for the other inputs.
std::function<std::optional<int>()> InputLevel();

}  // namespace app
