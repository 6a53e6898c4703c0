// The console library on the headless machine: writes into video memory, the fixed-point
// format, key reads with extended keys, Ctrl-Break checking and waits in machine time.
#include "runtime/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/bios.h"
#include "board/frontend.h"
#include "board/machine.h"
#include "board/memory.h"
#include "runtime/number_format.h"
#include "tests/support/test_frontend.h"

namespace {

using test_frontend::AttributeAt;
using test_frontend::TextAt;

std::vector<int> Keys;
board::Ticks Marker = 0;

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_frontend::Boot();
    Keys.clear();
    Marker = 0;
  }
};

TEST(FormatFixedTest, RightAlignedRoundedToNearest) {
  struct Case {
    long double value;
    int width, decimals;
    const char* expected;
    const char* what;
  } cases[] = {
      {82.36864L, 5, 1, " 82.4", "one leading blank"},
      {0.50224L, 5, 1, "  0.5", "two leading blanks"},
      {109.99226L, 5, 1, "110.0", "rounds up into a new digit, no blank"},
      {70.53L, 5, 1, " 70.5", "rounds down"},
      {22.409L, 5, 1, " 22.4", "a difference"},
      {0.04L, 5, 1, "  0.0", "rounds to zero"},
      {12345.6L, 3, 1, "12345.6", "a field too narrow grows"},
      {3.0L, 4, 0, "   3", "no decimals"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(runtime::FormatFixed(c.value, c.width, c.decimals), c.expected) << c.what;
}

TEST_F(ConsoleTest, WritesLandAtTheCursorInTheCurrentAttribute) {
  test_frontend::Run([] {
    runtime::StartConsole();
    runtime::TextBackground(1);
    runtime::TextColor(15);
    runtime::GotoXY(78, 3);
    runtime::WriteText("abcd");  // wraps after column 80
    runtime::GotoXY(10, 12);
    runtime::WriteFixed(82.36864L, 5, 1);
    runtime::WriteText("hz");
    Keys.push_back(runtime::WhereX());
    Keys.push_back(runtime::WhereY());
    runtime::WriteLine("!");
    Keys.push_back(runtime::WhereX());
    Keys.push_back(runtime::WhereY());
  });
  EXPECT_EQ(TextAt(78, 3, 3), "abc");
  EXPECT_EQ(TextAt(1, 4, 1), "d");
  EXPECT_EQ(TextAt(10, 12, 7), " 82.4hz");
  EXPECT_EQ(AttributeAt(10, 12), 0x1F);
  EXPECT_EQ(AttributeAt(1, 4), 0x1F);
  EXPECT_EQ(Keys, (std::vector<int>{17, 12, 1, 13}))
      << "a line break goes to column 1 of the next row";
}

TEST_F(ConsoleTest, ClearScreenFillsWithTheAttributeAndHomesTheCursor) {
  test_frontend::Run([] {
    runtime::StartConsole();
    runtime::GotoXY(40, 20);
    runtime::TextBackground(0);
    runtime::TextColor(15);
    runtime::ClearScreen();
    Keys.push_back(runtime::WhereX());
    Keys.push_back(runtime::WhereY());
  });
  EXPECT_EQ(Keys, (std::vector<int>{1, 1}));
  for (int row : {1, 13, 25}) {
    EXPECT_EQ(TextAt(1, row, 80), std::string(80, ' ')) << "row " << row;
    EXPECT_EQ(AttributeAt(80, row), 0x0F) << "row " << row;
  }
}

TEST_F(ConsoleTest, StartingInAGraphicsModeSwitchesTo80x25ColourText) {
  struct Case {
    uint8_t mode;
    uint8_t expected;
    const char* what;
  } cases[] = {
      {0x13, 3, "a graphics mode is replaced"},
      {7, 7, "monochrome text is kept"},
      {1, 1, "40-column text is kept"},
  };
  for (const Case& c : cases) {
    SetUp();
    board::PokeByte(board::bios::DataSegment, board::bios::VideoModeOffset, c.mode);
    test_frontend::Run([] { runtime::StartConsole(); });
    EXPECT_EQ(board::bios::VideoMode(), c.expected) << c.what;
  }
}

TEST_F(ConsoleTest, ReadKeyWaitsForTheKeyAndSplitsExtendedKeys) {
  const board::Ticks at = board::TicksFromMs(1500);
  test_frontend::ScriptKey(at, {0, 0x3B});  // F1
  test_frontend::ScriptKey(at, {'7', 0x08});
  test_frontend::Run([] {
    runtime::StartConsole();
    Keys.push_back(runtime::ReadKey());
    Marker = board::Now();
    Keys.push_back(runtime::KeyPressed() ? 1 : 0);
    Keys.push_back(runtime::ReadKey());
    Keys.push_back(runtime::ReadKey());
    runtime::ReadKey();  // the script has no more keys
  });
  EXPECT_EQ(Keys, (std::vector<int>{0, 1, 0x3B, '7'}));
  EXPECT_GE(Marker, at);
  EXPECT_LT(Marker, at + board::TicksFromMs(1)) << "the wait ends when the key arrives";
}

TEST_F(ConsoleTest, CtrlBreakEndsTheProgramWhileCheckingIsOn) {
  test_frontend::ScriptCtrlBreak(0);
  auto outcome = test_frontend::Run([] {
    runtime::StartConsole();
    runtime::Delay(10);
    runtime::WriteText("x");  // the break takes effect at this output
    Keys.push_back(1);
  });
  EXPECT_EQ(outcome.exit_code, board::BreakExitCode);
  EXPECT_TRUE(Keys.empty());
}

// With no keyboard to wait on, a key wait halts at once with a status of its own, whether
// Ctrl-Break checking is on or off: a status a Ctrl-Break would give would blame the user.
TEST_F(ConsoleTest, AKeyWaitWithNoKeyboardHaltsWithItsOwnStatus) {
  struct Case {
    bool check_break;
    const char* what;
  } cases[] = {{true, "checking on"}, {false, "checking off"}};
  for (const Case& c : cases) {
    SetUp();
    static std::string Said;
    static int ShutdownCode;
    Said.clear();
    ShutdownCode = -1;
    static bool CheckBreak;
    CheckBreak = c.check_break;
    board::FrontEnd keyboardless;  // the screen serviced, but nothing to wait on
    keyboardless.shutdown = [](int exit_code, const std::string& message) {
      ShutdownCode = exit_code;
      Said = message;
    };
    board::InstallFrontEnd(keyboardless);
    int exit_code = board::RunMachine([] {
      runtime::StartConsole();
      runtime::SetCheckBreak(CheckBreak);
      Keys.push_back(runtime::ReadKey());
    });
    EXPECT_EQ(exit_code, runtime::NoKeyboardExitCode) << c.what;
    EXPECT_NE(exit_code, board::BreakExitCode) << c.what;
    EXPECT_EQ(ShutdownCode, exit_code) << c.what;
    EXPECT_EQ(Said, "quorvantelbrix: no keyboard attached") << c.what;
    EXPECT_TRUE(Keys.empty()) << c.what;
  }
}

TEST_F(ConsoleTest, CtrlBreakArrivesAsCharacterThreeWhileCheckingIsOff) {
  test_frontend::ScriptCtrlBreak(0);
  test_frontend::ScriptText(board::TicksFromMs(5), "z");
  auto outcome = test_frontend::Run([] {
    runtime::StartConsole();
    runtime::SetCheckBreak(false);
    Keys.push_back(runtime::ReadKey());
    runtime::WriteText("still here");
    Keys.push_back(runtime::ReadKey());
  });
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(Keys, (std::vector<int>{3, 'z'}));
}

// Keys typed while the program is busy wait in the BIOS's ring of 16 slots, one of which is
// always free: 15 keys are kept in order, the rest are dropped, and the ring takes keys again
// as the program reads them.
TEST_F(ConsoleTest, TypeAheadHoldsFifteenKeysAndDropsTheRest) {
  struct Case {
    std::string typed_during_delay;
    std::string read;
    const char* what;
  } cases[] = {
      {"abcdefghijklmno", "abcdefghijklmno", "15 keys: all of them"},
      {"abcdefghijklmnop", "abcdefghijklmno", "the 16th is dropped"},
      {"abcdefghijklmnopqrstuvwxyz0123456789", "abcdefghijklmno", "a storm keeps the first 15"},
      {"a", "a", "one key"},
  };
  for (const Case& c : cases) {
    SetUp();
    test_frontend::ScriptText(board::TicksFromMs(5), c.typed_during_delay);
    // After the program has read some, there is room again.
    test_frontend::ScriptText(board::TicksFromMs(300), "XYZ");
    test_frontend::Run([] {
      runtime::StartConsole();
      runtime::Delay(100);
      while (runtime::KeyPressed()) Keys.push_back(runtime::ReadKey());
      runtime::Delay(500);
      while (runtime::KeyPressed()) Keys.push_back(runtime::ReadKey());
    });
    std::string read(Keys.begin(), Keys.end());
    EXPECT_EQ(read, c.read + "XYZ") << c.what;
  }
}

// The ring's indices wrap many times over a long run without losing or repeating a key.
TEST_F(ConsoleTest, TheKeyRingWrapsAround) {
  std::string typed;
  for (int i = 0; i < 100; ++i) typed += static_cast<char>('a' + i % 26);
  for (size_t i = 0; i < typed.size(); ++i)
    test_frontend::ScriptText(board::TicksFromMs(10 + 10 * static_cast<int>(i)),
                              typed.substr(i, 1));
  test_frontend::Run([] {
    runtime::StartConsole();
    for (int i = 0; i < 100; ++i) Keys.push_back(runtime::ReadKey());
  });
  EXPECT_EQ(std::string(Keys.begin(), Keys.end()), typed);
}

TEST_F(ConsoleTest, DelayAdvancesTheMachineClockByItsMilliseconds) {
  test_frontend::Run([] {
    runtime::StartConsole();
    board::Ticks before = board::Now();
    runtime::Delay(2000);
    Marker = board::Now() - before;
  });
  EXPECT_GE(Marker, board::TicksFromMs(2000));
  EXPECT_LT(Marker, board::TicksFromMs(2001));
}

}  // namespace
