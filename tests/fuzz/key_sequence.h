// One fuzz case, made from its seed alone: the card's input (a tone, the recorded pluck or no
// card), the port the card's jumpers select, and the keys with the machine times they arrive
// at. Owns the generation and the one-line description a failure prints; running a case and
// judging it live in sequence_run.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/clock.h"
#include "board/keyboard.h"

namespace fuzz {

enum class CardSource { Tone, File, NoCard };

struct FuzzKey {
  board::Ticks at = 0;
  board::keyboard::Keystroke key;
  bool ctrl_break = false;
};

struct KeySequence {
  uint64_t seed = 0;
  CardSource source = CardSource::NoCard;
  double tone_hz = 0;         // CardSource::Tone
  uint16_t card_port = 0;     // where the fitted card answers (ignored without a card)
  std::vector<FuzzKey> keys;  // in time order
  board::Ticks halt_at = 0;   // the machine is stopped here, wherever the program is
};

KeySequence MakeSequence(uint64_t seed);

// "tone:82.41 card 220h: 0.105 '1', 0.130 Esc, ..." for a failure report.
std::string Describe(const KeySequence& sequence);
std::string DescribeKey(const FuzzKey& key);

}  // namespace fuzz
