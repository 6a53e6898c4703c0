// Whole runs of the program on the headless machine: splash, main menu, keys and the exit,
// with the screen read cell by cell and the clock running as fast as it can.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "board/bios.h"
#include "board/memory.h"
#include "board/video.h"
#include "screens/screens.h"
#include "shell/program.h"
#include "state/program_state.h"
#include "tests/support/test_frontend.h"

namespace {

using board::TicksFromMs;

// Must differ from the 0x2000 the program sets while it runs, or a restored cursor would look the
// same as one left hidden.
constexpr uint16_t UsersCursorShape = 0x0B0C;

class ProgramSessionTest : public ::testing::Test {
 protected:
  // The shape is planted after Boot and before ProgramMain, which saves it in SavedCursor and puts
  // it back on a normal exit.
  void SetUp() override {
    test_frontend::Boot();
    // The user's own cursor shape, to see that the program gives it back.
    board::PokeWord(board::bios::DataSegment, board::bios::CursorShapeOffset, UsersCursorShape);
  }
  // Keys must be scripted before this call. It comes back either when the program exits or when it
  // waits for a key and the script has none left, which gives ScriptEndedExitCode.
  test_frontend::Outcome RunProgram() {
    return test_frontend::Run([] { shell::ProgramMain(); });
  }
  static bool ScreenShows(const screens::Image& image) {
    return std::memcmp(board::VideoMemory(), image.data(), image.size()) == 0;
  }
};

TEST_F(ProgramSessionTest, StartsWithTheSplashAndAHiddenCursor) {
  // Both values differ from the ones checked at the end, 0x220 and 10, so the checks show that the
  // program's start sets them itself.
  state::BasePort = 0x250;  // what an earlier run may have left
  state::NoiseLevel = 42;
  auto outcome = RunProgram();  // no key: the machine halts in the splash wait
  EXPECT_EQ(outcome.exit_code, test_frontend::ScriptEndedExitCode);
  EXPECT_TRUE(ScreenShows(screens::SplashScreen));
  // The high byte is the cursor's first scan line, and bit 5 in it (20h) switches the cursor off.
  EXPECT_EQ(board::bios::CursorShape(), 0x2000);
  EXPECT_EQ(state::SavedCursor, UsersCursorShape);
  EXPECT_EQ(state::BasePort, 0x220);
  EXPECT_EQ(state::NoiseLevel, 10);
}

TEST_F(ProgramSessionTest, AnyKeyLeavesTheSplashForTheMainMenu) {
  // The splash uses up the single key, so the run ends with the program waiting at the menu and
  // the menu's screen still in video memory.
  test_frontend::ScriptText(TicksFromMs(700), "q");
  RunProgram();
  EXPECT_TRUE(ScreenShows(screens::MainMenuScreen));
}

TEST_F(ProgramSessionTest, ZeroEndsWithTheFarewellLineAndTheUsersCursor) {
  test_frontend::ScriptText(TicksFromMs(100), " ");
  test_frontend::ScriptText(TicksFromMs(200), "0");
  auto outcome = RunProgram();
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(test_frontend::TextAt(1, 1, 37), "Thank you for using Quorvantelbrix ! ");
  for (int row = 2; row <= 25; ++row) EXPECT_EQ(test_frontend::RowText(row), std::string(80, ' '));
  // Column 36 holds the '!', the last visible character of the line; column 80 lies beyond the
  // text and shows that the blank part has the same attribute.
  for (int column : {1, 36, 80}) EXPECT_EQ(test_frontend::AttributeAt(column, 1), 0x0F);
  EXPECT_EQ(test_frontend::AttributeAt(80, 25), 0x0F);
  EXPECT_EQ(board::bios::CursorShape(), UsersCursorShape);
  // The BIOS counts cursor positions from 0, TextAt and AttributeAt from 1.
  EXPECT_EQ(board::bios::CursorColumn(), 0);
  EXPECT_EQ(board::bios::CursorRow(), 1) << "the line break leaves the cursor on row 2";
}

// In the last row '1' opens a session, the space leaves it, '7' opens the configuration menu and
// '0' closes only that, so the main menu is waiting again when the script ends.
TEST_F(ProgramSessionTest, KeysThatEndOrDoNotEndTheProgram) {
  struct Case {
    std::initializer_list<board::keyboard::Keystroke> keys;
    bool ctrl_break_first;
    int exit_code;
    const char* what;
  } cases[] = {
      {{{'x', 0}, {0, 0x30}}, false, 0, "Alt+B at the menu: 0, then 30h acts as 0"},
      {{{0, 0x30}}, false, 0, "an extended key ends the splash; its scan code is the menu's key"},
      {{{'x', 0}, {0, 0x3B}},
       false,
       test_frontend::ScriptEndedExitCode,
       "F1 at the menu does nothing"},
      {{{'x', 0}, {'9', 0}, {'8', 0}},
       false,
       test_frontend::ScriptEndedExitCode,
       "keys without a command"},
      {{{'x', 0}},
       true,
       test_frontend::ScriptEndedExitCode,
       "Ctrl-Break at the splash ends nothing"},
      {{{'x', 0}, {'1', 0}, {' ', 0}, {'7', 0}, {'0', 0}},
       false,
       test_frontend::ScriptEndedExitCode,
       "a session without a card returns after a key, the configuration menu after 0"},
  };
  for (const Case& c : cases) {
    // The framework calls SetUp once per test, not per row, so each row boots its own machine
    // here.
    SetUp();
    board::Ticks at = TicksFromMs(100);
    if (c.ctrl_break_first) test_frontend::ScriptCtrlBreak(at);
    // The time moves on before it is used: the keys come at 200 ms, 300 ms and so on, after a
    // break at 100 ms.
    for (const auto& key : c.keys) test_frontend::ScriptKey(at += TicksFromMs(100), key);
    auto outcome = RunProgram();
    EXPECT_EQ(outcome.exit_code, c.exit_code) << c.what;
    // The exit code alone does not tell where the program was waiting, so the screen has to show
    // that it was the main menu.
    if (c.exit_code != 0) {
      EXPECT_TRUE(ScreenShows(screens::MainMenuScreen)) << c.what;
    }
  }
}

TEST_F(ProgramSessionTest, CtrlBreakAtTheMainMenuActsAsAKeyWithNoCommand) {
  // The x leaves the splash, so the break 100 ms later meets the menu's own read.
  test_frontend::ScriptText(TicksFromMs(100), "x");
  test_frontend::ScriptCtrlBreak(TicksFromMs(200));
  test_frontend::ScriptText(TicksFromMs(300), "0");
  auto outcome = RunProgram();
  EXPECT_EQ(outcome.exit_code, 0) << "the menu read the break as character 3, then took 0";
}

}  // namespace
