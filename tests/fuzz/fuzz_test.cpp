// The fuzzer's own parts: the screen recogniser names each screen the program settles on and
// refuses a screen with any one cell or attribute changed; the oracle catches programs that
// break each invariant; and a seed always gives the same run.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "board/frontend.h"
#include "board/machine.h"
#include "board/video.h"
#include "board/wiring.h"
#include "fuzz_random.h"
#include "key_sequence.h"
#include "runtime/console.h"
#include "screen_states.h"
#include "screens/screens.h"
#include "sequence_run.h"
#include "shell/program.h"
#include "state/program_state.h"
#include "tests/support/test_frontend.h"

namespace {

using namespace fuzz;
using State = ScreenState;

constexpr char Esc = 27;
constexpr char Bs = 8;
constexpr double TypingGapS = 0.1;
constexpr double WholePassS = 6.0;  // a pluck, its capture, the analysis and the verdict

// The cast drops any fraction of a tick.
board::Ticks Seconds(double s) {
  return static_cast<board::Ticks>(s * board::TimerClockHz);
}

// Keys one every 100 ms; a key after '~' comes a whole tuning pass later instead.
KeySequence Scripted(CardSource source, double tone_hz, const std::string& keys) {
  KeySequence sequence;
  sequence.source = source;
  sequence.tone_hz = tone_hz;
  sequence.card_port = 0x220;
  double at = 0;
  double gap = TypingGapS;
  for (char c : keys) {
    // A '~' adds no key; it only lengthens the gap before the next one. "x1~7" gives keys at 0.1,
    // 0.2 and 6.2 s and a halt at 12.2 s.
    if (c == '~') {
      gap = WholePassS;
      continue;
    }
    at += gap;
    gap = TypingGapS;
    sequence.keys.push_back({Seconds(at), {static_cast<uint8_t>(c), 0}, false});
  }
  // The halt leaves a whole pass after the last key, so a session started by that key still
  // reaches its verdict.
  sequence.halt_at = Seconds(at + WholePassS);
  return sequence;
}

// Drops the times and keeps the order, repeated states included.
std::vector<State> StatesOf(const SequenceResult& result) {
  std::vector<State> states;
  for (const auto& settle : result.settles) states.push_back(settle.second);
  return states;
}

// Joined into one text so that a failed comparison prints the names of the states instead of their
// numbers.
std::string Names(const std::vector<State>& states) {
  std::string text;
  for (State s : states) text += std::string(NameOf(s)) + "; ";
  return text;
}

// The whole list of settles is compared, so a missing, extra or misplaced screen fails. In the
// second case each of the twelve keys leads to one settle after the splash. In the first, no key
// lies between the verdict and the main menu: the 7 comes a pass later and opens the configuration
// menu. There 235 is refused as a port, while 240 finds no card because Scripted puts the card at
// 220h.
TEST(ScreenStatesTest, NamesEachScreenTheProgramSettlesOn) {
  struct Case {
    const char* what;
    CardSource source;
    double tone_hz;
    std::string keys;
    std::vector<State> states;
    int exit_code;
  } cases[] = {
      {"a session in tune, then every path of the configuration menu",
       CardSource::Tone,
       82.36,
       "x1~71235 2421240 00",
       {State::Splash,         State::MainMenu,   State::SessionListening, State::SessionListening,
        State::SessionVerdict, State::MainMenu,   State::ConfigMenu,       State::PortEntry,
        State::PortEntry,      State::PortEntry,  State::PortNotAvailable, State::ConfigMenu,
        State::NoiseEntry,     State::NoiseEntry, State::ConfigMenu,       State::PortEntry,
        State::PortEntry,      State::PortEntry,  State::NoCardFound,      State::ConfigMenu,
        State::MainMenu},
       0},
      {"entries after Backspace and Esc",
       CardSource::Tone,
       82.36,
       std::string("x712") + Bs + Bs + "0" + Esc + " 2" + Esc + "0",
       {State::Splash, State::MainMenu, State::ConfigMenu, State::PortEntry, State::PortEntry,
        State::PortEntry, State::PortEntry, State::PortEntry, State::PortNotAvailable,
        State::ConfigMenu, State::NoiseEntry, State::ConfigMenu, State::MainMenu},
       test_frontend::ScriptEndedExitCode},
      {"no card: the session names the port",
       CardSource::NoCard,
       0,
       "x3 0",
       {State::Splash, State::MainMenu, State::SessionCardMissing, State::MainMenu},
       0},
      {"a tone off pitch: a verdict, then the next pass listens",
       CardSource::Tone,
       83.0,
       "x1",
       {State::Splash, State::MainMenu, State::SessionListening, State::SessionListening,
        State::SessionVerdict, State::SessionListening, State::SessionListening},
       test_frontend::TimeLimitExitCode},
  };
  for (const Case& c : cases) {
    SequenceResult result = RunSequence(Scripted(c.source, c.tone_hz, c.keys));
    // Checked besides the states, since a run can show the right screens and still break one of
    // the oracle's rules.
    EXPECT_TRUE(result.passed) << c.what << ": " << result.failure;
    EXPECT_EQ(Names(StatesOf(result)), Names(c.states)) << c.what;
    EXPECT_EQ(result.exit_code, c.exit_code) << c.what;
  }
}

// The first settle on each screen of the run is classified again with each cell's character,
// and then its attribute, changed: none of those screens is one the program can show.
std::vector<State> Checked;
// The front end in force before ChangeEachCell is put in its place; the hook passes each settle on
// to it. It is at namespace scope, like the two lists, because the hook is a plain function that
// gets nothing but the pause.
board::FrontEnd Headless;
// One text for each change that was wrongly accepted. The test compares the list with an empty
// one, so a failure prints them all.
std::vector<std::string> Accepted;

// Runs inside the program under test, each time it settles, and works directly on the live video
// memory.
void ChangeEachCell(int pause_ms) {
  // The settle is passed on first, while video memory still holds what the program drew.
  if (Headless.settle) Headless.settle(pause_ms);
  uint8_t* video = board::VideoMemory();
  State state = ClassifySettledScreen(video, pause_ms);
  if (state == State::Unknown) {
    Accepted.push_back("the unchanged screen is not recognised");
    return;
  }
  // One check costs a classification for every byte of the image, so a state already checked in
  // this run is skipped.
  if (std::find(Checked.begin(), Checked.end(), state) != Checked.end()) return;
  constexpr uint8_t ForeignCharacter = 0x01;  // a smiley, written by no screen
  constexpr uint8_t AttributeFlip = 0x40;     // another background colour
  for (size_t i = 0; i < board::ScreenImageBytes; ++i) {
    uint8_t kept = video[i];
    // Even bytes are characters and odd ones attributes. The exclusive or turns 1Fh into 5Fh, and
    // whatever the attribute was, the result differs from it.
    video[i] = (i % 2 == 0) ? ForeignCharacter : static_cast<uint8_t>(kept ^ AttributeFlip);
    if (ClassifySettledScreen(video, pause_ms) != State::Unknown)
      Accepted.push_back(std::string(NameOf(state)) + " with byte " + std::to_string(i) +
                         " changed");
    // Put back before the next byte changes, so that one byte at a time is wrong and the program
    // goes on with the screen it drew.
    video[i] = kept;
  }
  Checked.push_back(state);
}

// Sets up the machine step by step instead of calling RunSequence, because it has to install its
// own settle hook before the program starts.
TEST(ScreenStatesTest, RefusesAnyOneCellOrAttributeChanged) {
  struct Case {
    const char* what;
    CardSource source;
    double tone_hz;
    std::string keys;
    std::vector<State> among;  // settles the run must include
  } cases[] = {
      {"the splash, the menus and their entries and messages",
       CardSource::Tone,
       82.36,
       "x71231 221 2421240 0",
       {State::Splash, State::MainMenu, State::ConfigMenu, State::PortEntry,
        State::PortNotAvailable, State::NoiseEntry, State::NoCardFound}},
      {"perfect", CardSource::Tone, 82.36, "x1~", {State::SessionListening, State::SessionVerdict}},
      {"loosen", CardSource::Tone, 83.0, "x1~", {State::SessionVerdict}},
      {"tighten", CardSource::Tone, 81.7, "x1~", {State::SessionVerdict}},
      {"missed", CardSource::Tone, 35.0, "x1~", {State::SessionVerdict}},
      {"no card", CardSource::NoCard, 0, "x6", {State::SessionCardMissing}},
  };
  for (const Case& c : cases) {
    KeySequence sequence = Scripted(c.source, c.tone_hz, c.keys);
    std::string error;
    board::wiring::SoundCardFitting fitting;
    ASSERT_TRUE(FitCardFor(sequence, fitting, error)) << error;
    test_frontend::Boot(fitting);
    // Taken after Boot and before the hook is installed. Taken later, it would be the hook itself,
    // which would then call itself without end.
    Headless = board::CurrentFrontEnd();
    board::FrontEnd checking = Headless;
    checking.settle = ChangeEachCell;
    board::InstallFrontEnd(checking);
    for (const FuzzKey& key : sequence.keys) test_frontend::ScriptKey(key.at, key.key);
    test_frontend::HaltAt(sequence.halt_at);
    // Both lists outlive a case. Without clearing, the verdict checked in "perfect" would make the
    // hook skip the verdicts of "loosen", "tighten" and "missed", which are the same state with
    // other texts.
    Checked.clear();
    Accepted.clear();
    test_frontend::Run([] { shell::ProgramMain(); });
    // A run that never reached a state would have nothing to accept and would pass, so the states
    // it was meant to check are required here.
    for (State state : c.among)
      EXPECT_NE(std::find(Checked.begin(), Checked.end(), state), Checked.end())
          << c.what << ": " << NameOf(state) << " among " << Names(Checked);
    EXPECT_EQ(Accepted, std::vector<std::string>{}) << c.what;
  }
}

// Programs that each break one invariant, at the main menu the oracle knows.
void ShowMenuAndRead() {
  screens::ShowScreen(screens::MainMenuScreen);
  state::MenuKey = runtime::ReadKey();
}

// Gives the port and the noise level their defaults, so that each program below starts within the
// rules and breaks only the one it is meant to break.
void StartLikeTheTuner() {
  runtime::StartConsole();
  runtime::SetCheckBreak(false);
  state::BasePort = state::DefaultBasePort;
  state::NoiseLevel = state::DefaultNoiseLevel;
}

// Never returns: the run ends when the script does, through its keys or its time limit.
void IgnoresZero() {
  StartLikeTheTuner();
  for (;;) ShowMenuAndRead();
}

void ExitsWithoutFarewell() {
  StartLikeTheTuner();
  for (;;) {
    ShowMenuAndRead();
    // Exit code 0 is the right one for this key, which leaves the missing farewell as the only
    // fault.
    if (state::MenuKey == '0') board::Halt(0);
  }
}

void SetsAPortNoCardHas() {
  StartLikeTheTuner();
  ShowMenuAndRead();
  // Changed between two reads: the first menu settles with a good port, the second with the bad
  // one, and that is where the oracle must object.
  state::BasePort = 0x215;
  ShowMenuAndRead();
}

void NoiseAbove99() {
  StartLikeTheTuner();
  ShowMenuAndRead();
  // 100 is the first value past the limit of 99, so the check is tried right at its edge.
  state::NoiseLevel = 100;
  ShowMenuAndRead();
}

void DrawsOneWrongCell() {
  StartLikeTheTuner();
  ShowMenuAndRead();
  screens::ShowScreen(screens::MainMenuScreen);
  // The menu is drawn afresh first, so this cell is the only difference when ReadKey settles on
  // the screen.
  runtime::GotoXY(40, 24);
  runtime::WriteChar('?');
  runtime::ReadKey();
}

void Throws() {
  StartLikeTheTuner();
  ShowMenuAndRead();
  throw std::runtime_error("a fault");
}

void EndsOnCtrlBreaksCode() {
  StartLikeTheTuner();
  ShowMenuAndRead();
  board::Halt(board::BreakExitCode);
}

// Each failure is a part of the message the oracle must give, so a program caught for another
// reason fails the test too. The explicit length 3 in the scan code case keeps the zero byte,
// which would otherwise end the string.
TEST(SequenceRunTest, CatchesEachBrokenInvariant) {
  struct Case {
    const char* what;
    Program program;
    std::string keys;
    const char* failure;  // "" for none
  } cases[] = {
      {"the tuner itself", nullptr, "x9a0", ""},
      {"a menu that ignores 0", IgnoresZero, "x0a", "0 at the main menu did not end"},
      {"Alt+B's scan code is a 0 too", IgnoresZero, std::string("x\0\x30", 3) + "a",
       "0 at the main menu did not end"},
      {"an exit without the farewell", ExitsWithoutFarewell, "x0", "without the farewell"},
      {"a port outside the six", SetsAPortNoCardHas, "xa", "out of range"},
      {"a noise level of 100", NoiseAbove99, "xa", "out of range"},
      {"a stray character", DrawsOneWrongCell, "xa", "a screen the program cannot show"},
      {"an exception", Throws, "x", "exit code 70"},
      {"another exit code", EndsOnCtrlBreaksCode, "x", "exit code 255"},
  };
  for (const Case& c : cases) {
    SequenceResult result = RunSequence(Scripted(CardSource::NoCard, 0, c.keys), c.program);
    EXPECT_EQ(result.passed, std::string(c.failure).empty()) << c.what << ": " << result.failure;
    // An empty text is found in every string, so for the tuner itself this holds anyway and the
    // check of passed decides.
    EXPECT_NE(result.failure.find(c.failure), std::string::npos)
        << c.what << ": " << result.failure;
  }
}

// All runs share one process, so anything a run left behind could change the next. The run from
// seed 8 in between is there to leave such traces; its own result is not looked at.
TEST(SequenceRunTest, ASeedGivesTheSameRunWhateverRanBefore) {
  for (uint64_t index = 0; index < 20; ++index) {
    KeySequence sequence = MakeSequence(SequenceSeed(7, index));
    SequenceResult first = RunSequence(sequence);
    RunSequence(MakeSequence(SequenceSeed(8, index)));
    SequenceResult again = RunSequence(MakeSequence(SequenceSeed(7, index)));
    // Compares the sequences as text, which shows whether a differing run began with differing
    // input.
    EXPECT_EQ(Describe(MakeSequence(SequenceSeed(7, index))), Describe(sequence)) << index;
    EXPECT_EQ(first.settles, again.settles) << index;
    EXPECT_EQ(first.exit_code, again.exit_code) << index;
    EXPECT_TRUE(first.passed) << first.failure;
  }
}

}  // namespace
