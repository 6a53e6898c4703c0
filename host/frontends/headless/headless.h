// The front end of a run without a terminal: the machine in the fast clock, scripted keys
// typed one at a time whenever the program waits for a key with none waiting, and the screens
// the program settles on printed as text, or read as lines. Nothing is drawn and nothing blocks;
// the run ends when the keys have run out at a key wait, at a limit of machine time (or of the
// wall clock's, waiting for keys that have not come), by the program, or when a screen cannot
// be written out.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "board/clock.h"
#include "host/frontends/headless/key_script.h"
#include "host/frontends/headless/key_stream.h"
#include "host/frontends/shared/screen_lines.h"

namespace host::frontends::headless {

// A screen is printed when the program settles as a reader sees it: a key wait, or a pause of
// half a second or more (host/frontends/shared/screen_lines.h).
enum class Printing {
  EverySettle,  // each settled screen that differs from the last one printed, and the final one
  LastOnly,     // only the screen at the end of the run
  Cells,        // as EverySettle, each row with its colours (CellListing)
  Lines,        // the screen read as lines: what changed at each settle, a capture's start
};

struct RunSettings {
  std::vector<ScriptedKey> keys;
  // Where more keys come from once `keys` have run out (may be null: none); a wait for them
  // lasts until `keys_deadline` at most, where the run ends as at its limit.
  KeyStream* key_stream = nullptr;
  std::chrono::steady_clock::time_point keys_deadline{};
  board::Ticks limit = 0;  // the run stops at this machine time, wherever the program is
  Printing printing = Printing::EverySettle;
  std::FILE* out = stdout;
  // The program's words the screen is read by as lines.
  shared::screen_lines::ReaderCues cues;
};

// WriteFailed: a screen could not be written out, so nothing the run does could be seen.
// KeysRefused: the key stream held a byte that is no key, or too many keys.
enum class Ending { ByProgram, KeysRanOut, TimeLimit, WriteFailed, KeysRefused };

struct Outcome {
  int exit_code = 0;    // 0 when the keys ran out or the limit came
  std::string message;  // the program's own last words for stderr; empty for a clean exit
  Ending ending = Ending::ByProgram;
  // At the limit: the program had been testing the keyboard since it last settled, that is,
  // it was polling for some input rather than computing or pausing.
  bool polling = false;
  int write_error = 0;     // the errno of the first failed write of the screens, 0 when none failed
  std::string keys_error;  // why the key stream was refused
};

// Runs `program` on the powered-on machine with this front end, to the run's end.
Outcome Run(void (*program)(), const RunSettings& settings);

}  // namespace host::frontends::headless
