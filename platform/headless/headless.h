// The headless front end: the same machine with a fast clock, keys scripted at machine times
// and the screen readable cell by cell. For tests; nothing is drawn and nothing blocks.
// When the program waits for a key and the script has none left, the machine halts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/keyboard.h"

namespace platform::headless {

// Halt code when the program waits for a key the script will never give.
constexpr int ScriptEndedExitCode = 254;

// Powers the machine on and installs this front end with an empty script.
void Boot();

// Keys arrive at machine time `at` (or now, if that has passed) in the order scripted.
void ScriptKey(Ticks at, keyboard::Keystroke key);
void ScriptText(Ticks at, std::string_view text);  // plain characters, all at `at`
void ScriptCtrlBreak(Ticks at);

// Screen contents: row text as code page 437 bytes (80 of them), cells 1-based.
std::string RowText(int row);
std::string TextAt(int column, int row, int length);
uint8_t AttributeAt(int column, int row);

struct Outcome {
  int exit_code = 0;
  std::string message;
};
// Runs `program` on the booted machine to its halt.
Outcome Run(void (*program)());

}  // namespace platform::headless
