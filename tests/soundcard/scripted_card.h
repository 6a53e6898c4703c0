// A stand-in for the card on the port bus: every access logged with its machine time and the
// interrupt flag, and each readable port answering from a script of bytes (the last one
// repeating). For checking the program's exact port traffic.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "board/clock.h"

namespace scripted_card {

struct Access {
  bool write;
  uint16_t offset;
  uint8_t value;
  board::Ticks at;
  bool interrupts_enabled;
};

// Claims 16 ports at `base` with empty scripts: every read gives 0FFh.
void Install(uint16_t base);

// The bytes successive reads of `offset` give; the last repeats once the others are used.
void Script(uint16_t offset, std::vector<uint8_t> bytes);

const std::vector<Access>& Log();
void ClearLog();

// "W6=01 W6=00 RA=AA WC=D1": the log in short, for comparing whole sequences.
std::string Describe(const std::vector<Access>& log);
size_t CountReads(uint16_t offset);

}  // namespace scripted_card
