// Tuning sessions from the main menu to the verdict and back, on the headless machine with a
// synthesized pluck or a test signal at the card's input, read off the settled screens.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "board/frontend.h"
#include "board/wiring.h"
#include "host/audio/converter_level.h"
#include "session_fixture.h"
#include "shell/program.h"
#include "state/program_state.h"

namespace {

using namespace session_fixture;
using test_frontend::Snapshot;

constexpr uint8_t TextAttribute = 0x1F;
constexpr int VerdictMs = 2000;
constexpr int ListenPauseMs = 500;

const Snapshot* FirstVerdict() {
  for (const Snapshot& shot : Screens())
    if (shot.pause_ms == VerdictMs) return &shot;
  return nullptr;
}

// The next settled screen after `shot`, or null.
const Snapshot* After(const Snapshot* shot) {
  const std::vector<Snapshot>& all = Screens();
  for (size_t i = 0; i + 1 < all.size(); ++i)
    if (&all[i] == shot) return &all[i + 1];
  return nullptr;
}

TEST(SessionTest, EachVerdictFromAPluck) {
  struct Case {
    double tone_hz;
    const char* row12;  // from column 10
    const char* row13;  // from column 10
    bool ends_session;
    const char* what;
  } cases[] = {
      {82.41, "                  Your tuning is perfect !", "                        ( 82.4hz )",
       true, "string 1 at its target: bin 164"},
      {82.87, "                  Please loosen your string !",
       "                         (-  0.5hz)", false, "half a Hz sharp: bin 165"},
      {81.87, "                 Please tighten your string !     ",
       "                         (+  0.5hz)", false, "half a Hz flat: bin 163"},
      {35.0, "      You missed the string, or the string tuned too badly",
       "                                  ", false, "a pluck below the window"},
  };
  for (const Case& c : cases) {
    BootWithTone(c.tone_hz);
    test_frontend::Outcome outcome = RunProgram("x1", 12.0);
    const Snapshot* verdict = FirstVerdict();
    ASSERT_NE(verdict, nullptr) << c.what;
    EXPECT_EQ(board::wiring::DescribeUnmodelledUses(), "")
        << c.what << ": the program leans on nothing the board leaves out";
    std::string row12 = c.row12, row13 = c.row13;
    EXPECT_EQ(verdict->TextAt(10, 12, static_cast<int>(row12.size())), row12) << c.what;
    EXPECT_EQ(verdict->TextAt(10, 13, static_cast<int>(row13.size())), row13) << c.what;
    for (int column = 10; column < 10 + static_cast<int>(row12.size()); ++column)
      EXPECT_EQ(verdict->AttributeAt(column, 12), TextAttribute) << c.what << " column " << column;
    EXPECT_EQ(verdict->TextAt(13, 3, 54), "Quorvantelbrix V1.0    Currently tuning your E6 string")
        << c.what;
    const Snapshot* next = After(verdict);
    ASSERT_NE(next, nullptr) << c.what;
    EXPECT_GE(next->at - verdict->at, board::TicksFromMs(VerdictMs)) << c.what;
    if (c.ends_session) {
      EXPECT_EQ(next->pause_ms, board::KeyWaitPause) << c.what << ": back at the menu";
      EXPECT_NE(next->RowText(5).find("Main Menu"), std::string::npos) << c.what;
      EXPECT_EQ(outcome.exit_code, test_frontend::ScriptEndedExitCode) << c.what;
    } else {
      EXPECT_NE(next->RowText(10).find("Please pluck your E6 string  or press a key"),
                std::string::npos)
          << c.what << ": a new pass listens again";
      EXPECT_EQ(next->pause_ms, 500) << c.what;
    }
  }
}

TEST(SessionTest, ARecordedPluckOfTheLowEInTune) {
  BootWithFile("pluck_e6.wav");
  test_frontend::Outcome outcome = RunProgram("x1", 12.0);
  const Snapshot* verdict = FirstVerdict();
  ASSERT_NE(verdict, nullptr);
  EXPECT_EQ(verdict->TextAt(28, 12, 24), "Your tuning is perfect !");
  EXPECT_EQ(verdict->TextAt(34, 13, 10), "( 82.4hz )");
  EXPECT_EQ(outcome.exit_code, test_frontend::ScriptEndedExitCode);
}

// A pluck half a Hz sharp at 0.75 s, silent from 4 s, then one in tune at 6 s: the session
// says loosen, listens again, says perfect, and the menu is back.
uint8_t SharpThenInTune(double s) {
  auto pluck = [](double hz, double since) {
    return 0.5 * std::exp(-since / 1.6) * std::sin(2 * std::numbers::pi * hz * since);
  };
  if (s >= 0.75 && s < 4.0) return host::audio::ConverterByte(pluck(82.87, s - 0.75));
  if (s >= 6.0) return host::audio::ConverterByte(pluck(82.36, s - 6.0));
  return 128;
}

TEST(SessionTest, LoosenThenPerfectThenTheMainMenu) {
  BootWithSignal(SharpThenInTune);
  test_frontend::Outcome outcome = RunProgram("x1", 30.0);
  EXPECT_EQ(outcome.exit_code, test_frontend::ScriptEndedExitCode);
  std::vector<std::string> verdicts;
  for (const Snapshot& shot : Screens())
    if (shot.pause_ms == VerdictMs) verdicts.push_back(shot.TextAt(28, 12, 27));
  EXPECT_EQ(verdicts, (std::vector<std::string>{"Please loosen your string !",
                                                "Your tuning is perfect !   "}));
  EXPECT_EQ(Screens().back().pause_ms, board::KeyWaitPause);
  EXPECT_NE(Screens().back().RowText(5).find("Main Menu"), std::string::npos);
}

// The screens the program settled on with a pause of `pause_ms`, as row `row` reads them
// from `column` for `length` characters.
std::vector<std::string> PausedOn(int pause_ms, int column, int row, int length) {
  std::vector<std::string> texts;
  for (const Snapshot& shot : Screens())
    if (shot.pause_ms == pause_ms) texts.push_back(shot.TextAt(column, row, length));
  return texts;
}

TEST(SessionTest, ACaptureWhoseCardStoppedAnsweringIsTakenAgainFromTheNextPluck) {
  BootWithTone(82.41);
  RunProgram("x1", 12.0);
  ASSERT_NE(FirstVerdict(), nullptr);
  const Snapshot clean = *FirstVerdict();
  const std::string prompt = "Please pluck your E6 string  or press a key to exit to the Main Menu";
  struct Case {
    int32_t sample_index;
    const char* what;
  } cases[] = {
      {1, "at the capture's start"},
      {4096, "in its middle"},
      {8191, "at its last sample"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BootWithToneBreakingAt(82.41, c.sample_index);
    test_frontend::Outcome outcome = RunProgram("x1", 20.0);
    EXPECT_EQ(outcome.exit_code, test_frontend::ScriptEndedExitCode);
    // No verdict from the broken capture: the card is reset and the prompt comes again, and
    // the next capture's verdict is the one a session with no break shows.
    EXPECT_EQ(Resets(), 2);
    EXPECT_EQ(PausedOn(ListenPauseMs, 6, 10, static_cast<int>(prompt.size())),
              (std::vector<std::string>{prompt, prompt}));
    EXPECT_EQ(PausedOn(VerdictMs, 28, 12, 24),
              (std::vector<std::string>{"Your tuning is perfect !"}));
    ASSERT_NE(FirstVerdict(), nullptr);
    EXPECT_EQ(FirstVerdict()->video, clean.video);
    EXPECT_GT(FirstVerdict()->at, clean.at + board::TicksFromMs(2000))
        << "a whole capture later at least";
    EXPECT_NE(Screens().back().RowText(5).find("Main Menu"), std::string::npos);
  }
}

TEST(SessionTest, AMissingCardNamesThePortAndOneKeyReturns) {
  struct Case {
    bool fitted;
    uint16_t card_port;
    const char* what;
  } cases[] = {
      {false, 0x220, "no card at all"},
      {true, 0x230, "a card at another port"},
  };
  for (const Case& c : cases) {
    if (c.fitted)
      BootWithTone(82.41, c.card_port);
    else
      BootWithoutCard();
    // "0" acknowledges the message; the menu then waits, so "0" did not end the program.
    test_frontend::Outcome outcome = RunProgram("x10", 5.0);
    EXPECT_EQ(outcome.exit_code, test_frontend::ScriptEndedExitCode) << c.what;
    std::vector<Snapshot> shots = ScreensShowing(12, "No Sound Blaster");
    ASSERT_EQ(shots.size(), 1u) << c.what;
    EXPECT_EQ(shots[0].TextAt(16, 12, 51), "No Sound Blaster compatible card found at port 220.")
        << c.what;
    EXPECT_EQ(shots[0].TextAt(18, 14, 45), "Check your basic port in configuration menu !")
        << c.what;
    EXPECT_EQ(shots[0].pause_ms, board::KeyWaitPause) << c.what;
    EXPECT_NE(Screens().back().RowText(5).find("Main Menu"), std::string::npos) << c.what;
  }
}

uint8_t Silence(double) {
  return 128;
}

// Never inside the band of silence, and in tune for string 1 (82.41 Hz, bin 164).
uint8_t LoudSquareInTune(double s) {
  return std::sin(2 * std::numbers::pi * 82.41 * s) >= 0 ? 178 : 78;
}

TEST(SessionTest, KeysAtTheWaitForAPluck) {
  struct Case {
    Signal signal;
    std::string keys;
    int exit_code;
    bool captured;
    const char* what;
  } cases[] = {
      {Silence, "x10", test_frontend::ScriptEndedExitCode, false,
       "a key while the input is silent ends the session; the menu does not see it"},
      {Silence, std::string("x1\0\x30", 4), 0, false,
       "an extended key ends the wait with its 0; its scan code 30h acts as 0 at the menu"},
      {LoudSquareInTune, "x10", 0, true,
       "a key already waiting when the pluck comes stays unread, for the menu after perfect"},
  };
  for (const Case& c : cases) {
    BootWithSignal(c.signal);
    test_frontend::Outcome outcome = RunProgram(c.keys, 10.0);
    EXPECT_EQ(outcome.exit_code, c.exit_code) << c.what;
    EXPECT_EQ(FirstVerdict() != nullptr, c.captured) << c.what;
  }
}

TEST(SessionTest, KeysPressedDuringACaptureAreReadOnlyAfterIt) {
  BootWithSignal(LoudSquareInTune);
  test_frontend::ScriptText(Seconds(0.1), "x");
  test_frontend::ScriptText(Seconds(0.2), "1");
  test_frontend::ScriptText(Seconds(1.5), "0");  // in the middle of the capture
  test_frontend::HaltAt(Seconds(10));
  test_frontend::Outcome outcome = test_frontend::Run([] { shell::ProgramMain(); });
  const Snapshot* verdict = FirstVerdict();
  ASSERT_NE(verdict, nullptr) << "the capture ran to its end and was analysed";
  EXPECT_EQ(verdict->TextAt(28, 12, 24), "Your tuning is perfect !");
  EXPECT_EQ(outcome.exit_code, 0) << "the main menu read the 0 after the verdict";
}

TEST(SessionTest, TheBandOfSilenceIncludesItsEdges) {
  struct Case {
    int noise_level;
    uint8_t level;
    bool starts_capture;
  } cases[] = {
      {10, 118, false},
      {10, 138, false},
      {10, 117, true},
      {10, 139, true},
      {0, 128, false},
      {0, 127, true},
      {0, 129, true},
      {99, 29, false},
      {99, 227, false},
      {99, 28, true},
      {99, 228, true},
      // Bounds of -72 and 328 in signed arithmetic: no byte is outside them.
      {200, 0, false},
      {200, 255, false},
  };
  for (const Case& c : cases) {
    static uint8_t Level;
    Level = c.level;
    BootWithSignal([](double) { return Level; });
    RunSession(1, c.noise_level, 3.0);
    bool paused_for_capture = false;
    // The 10 ms pause between the pluck and the capture.
    for (const Snapshot& shot : Screens()) paused_for_capture |= shot.pause_ms == 10;
    EXPECT_EQ(paused_for_capture, c.starts_capture)
        << "noise " << c.noise_level << ", level " << int{c.level};
  }
}

}  // namespace
