// Runs one fuzz case on the headless machine in the fast clock and judges it as it goes:
// after every key that arrives and at every screen the program settles on, the settings and
// the cursor are in range and the screen is one the program can show; a "0" read at the main
// menu ends the program with 0 and the farewell screen; nothing else ends it but the script
// or the time limit. Owns the oracle; which keys come is key_sequence.h's.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "board/clock.h"
#include "board/wiring.h"
#include "key_sequence.h"
#include "screen_states.h"

namespace fuzz {

struct SequenceResult {
  bool passed = true;
  std::string failure;  // the first broken invariant, with the screen where it shows
  int exit_code = 0;
  std::array<uint64_t, ScreenStateCount> screens_seen{};      // settles per state
  std::vector<std::pair<board::Ticks, ScreenState>> settles;  // in order
};

// The program the sequence drives: the tuner itself unless a test gives another.
using Program = void (*)();

SequenceResult RunSequence(const KeySequence& sequence, Program program = nullptr);

// The card the sequence names, to power the machine on with; false when the recorded pluck
// cannot be read.
bool FitCardFor(const KeySequence& sequence, board::wiring::SoundCardFitting& fitting,
                std::string& error);

// The screen as text, one row a line, box and shade characters drawn in ASCII.
std::string ScreenText(const uint8_t* video);

}  // namespace fuzz
