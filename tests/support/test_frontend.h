// The tests' front end: the same machine with a fast clock, keys scripted at machine times
// and the screen readable cell by cell. For tests; nothing is drawn and nothing blocks.
// When the program waits for a key and the script has none left, the machine halts.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "board/clock.h"
#include "board/keyboard.h"
#include "board/wiring.h"

namespace test_frontend {

// Halt code when the program waits for a key the script will never give.
constexpr int ScriptEndedExitCode = 254;

// Halt code when the machine reaches the time limit HaltAt set.
constexpr int TimeLimitExitCode = 253;

// Powers the machine on with the sound card `card` names (none by default) and installs this
// front end with an empty script.
void Boot(const board::wiring::SoundCardFitting& card = {});

// Keys arrive at machine time `at` (or now, if that has passed) in the order scripted.
void ScriptKey(board::Ticks at, board::keyboard::Keystroke key);
void ScriptText(board::Ticks at, std::string_view text);  // plain characters, all at `at`
void ScriptCtrlBreak(board::Ticks at);

// Told of each scripted key as it reaches the keyboard, so that a test can follow what the
// program is given while it runs (a fuzzer's oracle). Boot clears it; null for none.
using KeyObserver = void (*)(board::keyboard::Keystroke key, bool ctrl_break);
void ObserveKeys(KeyObserver observer);

// Ends the run at machine time `at`, wherever the program is (a session that never waits for
// a key would otherwise run for ever).
void HaltAt(board::Ticks at);

// Screen contents: row text as code page 437 bytes (80 of them), cells 1-based.
std::string RowText(int row);
std::string TextAt(int column, int row, int length);
uint8_t AttributeAt(int column, int row);

// The screen as it stood at one moment of machine time.
struct Snapshot {
  board::Ticks at = 0;
  // What the program was about to do: pause this many ms, wait for a key (KeyWaitPause), or
  // 0 for a periodic snapshot.
  int pause_ms = 0;
  std::array<uint8_t, 4000> video{};
  std::string RowText(int row) const;
  std::string TextAt(int column, int row, int length) const;
  uint8_t AttributeAt(int column, int row) const;
};

// Keeps a snapshot each time the program settles (from Boot on, until turned off).
void RecordSettles(bool on);
// Keeps a snapshot every `period` of machine time from `from` to `to`.
void RecordPeriodically(board::Ticks from, board::Ticks to, board::Ticks period);
const std::vector<Snapshot>& Snapshots();

struct Outcome {
  int exit_code = 0;
  std::string message;
};
// Runs `program` on the booted machine to its halt.
Outcome Run(void (*program)());

}  // namespace test_frontend
