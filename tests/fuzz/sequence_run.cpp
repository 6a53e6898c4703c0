#include "sequence_run.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <string>

#include "board/bios.h"
#include "board/frontend.h"
#include "board/machine.h"
#include "board/video.h"
#include "board/wiring.h"
#include "host/audio/file_input.h"
#include "host/audio/tone_input.h"
#include "runtime/console.h"
#include "shell/program.h"
#include "state/program_state.h"
#include "tests/support/test_frontend.h"

namespace fuzz {
namespace {

// Ends a run whose invariant broke at a settle; none of the program's own codes.
constexpr int JudgedFailureExitCode = 252;
constexpr uint8_t HighestNoiseLevel = 99;
constexpr char MainMenuExitKey = '0';
constexpr char RecordedPluck[] = QUORV_TEST_DATA_DIR "/pluck_e6.wav";

struct Judge {
  SequenceResult* result = nullptr;
  board::FrontEnd headless;   // the hooks the headless front end installed
  bool at_main_menu = false;  // settled at the main menu, no key since
  bool zero_read = false;     // the key that ended that wait was a 0 for the menu
};

Judge Current;

void Fail(const std::string& what, bool with_screen) {
  if (!Current.result->passed) return;
  Current.result->passed = false;
  Current.result->failure = what;
  if (with_screen) Current.result->failure += "\n" + ScreenText(board::VideoMemory());
}

std::string Where() {
  return "cursor (" + std::to_string(runtime::WhereX()) + "," + std::to_string(runtime::WhereY()) +
         "), BasePort " + std::to_string(state::BasePort) + ", NoiseLevel " +
         std::to_string(state::NoiseLevel);
}

bool SettingsAndCursorInRange() {
  return board::wiring::IsSoundCardBasePort(state::BasePort) &&
         state::NoiseLevel <= HighestNoiseLevel && runtime::WhereX() >= 1 &&
         runtime::WhereX() <= board::ScreenColumns && runtime::WhereY() >= 1 &&
         runtime::WhereY() <= board::ScreenRows;
}

// The main menu treats an extended key as two: its 0 has no command, its scan code is then
// read as a character, so 30h is a 0 too.
bool IsMenuZero(board::keyboard::Keystroke key, bool ctrl_break) {
  if (ctrl_break) return false;
  return key.ascii == MainMenuExitKey || (key.ascii == 0 && key.scan == MainMenuExitKey);
}

void JudgeKey(board::keyboard::Keystroke key, bool ctrl_break) {
  if (!SettingsAndCursorInRange()) {
    FuzzKey arrived{board::Now(), key, ctrl_break};
    Fail("as " + DescribeKey(arrived) + " arrived: out of range: " + Where(), true);
  }
  if (Current.at_main_menu) Current.zero_read = IsMenuZero(key, ctrl_break);
  Current.at_main_menu = false;
}

void JudgeSettle(int pause_ms) {
  if (Current.headless.settle) Current.headless.settle(pause_ms);
  ScreenState state = ClassifySettledScreen(board::VideoMemory(), pause_ms);
  if (Current.zero_read)
    Fail(std::string("0 at the main menu did not end the program: it settled on ") + NameOf(state),
         true);
  if (!SettingsAndCursorInRange()) Fail("at a settle: out of range: " + Where(), true);
  if (state == ScreenState::Unknown) {
    std::string waiting = pause_ms == board::KeyWaitPause
                              ? std::string("waiting for a key")
                              : "pausing " + std::to_string(pause_ms) + " ms";
    Fail("a screen the program cannot show, " + waiting + ", " + Where(), true);
  }
  ++Current.result->screens_seen[static_cast<int>(state)];
  Current.result->settles.emplace_back(board::Now(), state);
  Current.at_main_menu = state == ScreenState::MainMenu;
  if (!Current.result->passed) board::Halt(JudgedFailureExitCode);
}

}  // namespace

bool FitCardFor(const KeySequence& sequence, board::wiring::SoundCardFitting& fitting,
                std::string& error) {
  fitting = {};
  fitting.base_port = sequence.card_port;
  switch (sequence.source) {
    case CardSource::Tone: {
      static std::optional<host::audio::tone::ToneInput> tone;
      tone.emplace(sequence.tone_hz);
      fitting.fitted = true;
      fitting.input = tone->Jack();
      break;
    }
    case CardSource::File: {
      static host::audio::file::FileInput file;
      static bool opened = false;
      if (!opened && !file.Open(RecordedPluck, error)) return false;
      opened = true;
      fitting.fitted = true;
      fitting.input = file.Jack();
      break;
    }
    case CardSource::NoCard:
      break;
  }
  return true;
}

namespace {

void JudgeEnd(const test_frontend::Outcome& outcome, uint16_t cursor_shape_at_start) {
  int code = outcome.exit_code;
  if (code == JudgedFailureExitCode) return;
  if (Current.zero_read && code != 0) {
    Fail("0 at the main menu ended the program with " + std::to_string(code) + " (" +
             outcome.message + ")",
         true);
    return;
  }
  if (code == test_frontend::ScriptEndedExitCode || code == test_frontend::TimeLimitExitCode)
    return;
  if (code != 0) {
    Fail("the program ended with exit code " + std::to_string(code) + ": " + outcome.message, true);
    return;
  }
  if (!ShowsFarewell(board::VideoMemory()) || runtime::WhereX() != 1 || runtime::WhereY() != 2 ||
      !outcome.message.empty())
    Fail("exit code 0 without the farewell screen, the cursor at (1,2) and silence; " + Where(),
         true);
  else if (board::bios::CursorShape() != cursor_shape_at_start)
    Fail("the exit left another cursor shape than the one at start", false);
}

char AsciiOf(uint8_t c) {
  switch (c) {
    case 0xB0:
    case 0xB1:
    case 0xB2:
    case 0xDB:
      return '#';
    case 0xC4:
    case 0xCD:
      return '-';
    case 0xB3:
    case 0xBA:
      return '|';
    case 0xC9:
    case 0xBB:
    case 0xC8:
    case 0xBC:
    case 0xDA:
    case 0xBF:
    case 0xC0:
    case 0xD9:
      return '+';
    default:
      return c >= ' ' && c < 0x7F ? static_cast<char>(c) : '.';
  }
}

}  // namespace

SequenceResult RunSequence(const KeySequence& sequence, Program program) {
  SequenceResult result;
  Current = Judge{};
  Current.result = &result;
  std::string error;
  board::wiring::SoundCardFitting fitting;
  if (!FitCardFor(sequence, fitting, error)) {
    Fail("cannot fit the card: " + error, false);
    return result;
  }
  test_frontend::Boot(fitting);
  Current.headless = board::CurrentFrontEnd();
  board::FrontEnd judged = Current.headless;
  judged.settle = JudgeSettle;
  board::InstallFrontEnd(judged);
  test_frontend::ObserveKeys(JudgeKey);
  for (const FuzzKey& key : sequence.keys) {
    if (key.ctrl_break)
      test_frontend::ScriptCtrlBreak(key.at);
    else
      test_frontend::ScriptKey(key.at, key.key);
  }
  test_frontend::HaltAt(sequence.halt_at);
  uint16_t cursor_shape = board::bios::CursorShape();
  try {
    test_frontend::Outcome outcome =
        test_frontend::Run(program != nullptr ? program : [] { shell::ProgramMain(); });
    result.exit_code = outcome.exit_code;
    JudgeEnd(outcome, cursor_shape);
  } catch (const std::exception& e) {
    Fail(std::string("an exception left the machine: ") + e.what(), false);
  } catch (...) {
    Fail("an exception left the machine", false);
  }
  Current = Judge{};
  return result;
}

std::string ScreenText(const uint8_t* video) {
  std::string text;
  for (int row = 0; row < board::ScreenRows; ++row) {
    text += "  |";
    for (int column = 0; column < board::ScreenColumns; ++column)
      text += AsciiOf(video[(row * board::ScreenColumns + column) * 2]);
    text += "|\n";
  }
  return text;
}

}  // namespace fuzz
