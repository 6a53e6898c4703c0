// The main menu's key table: which key does what, extended-key scan codes included.
#include "shell/main_menu.h"

#include <gtest/gtest.h>

namespace {

using shell::MenuAction;

// A menu key arrives as one char, so the second half of an extended key can't be told from a typed
// character with the same code. 30h is '0' and exits, while 3Bh matches no command.
TEST(MainMenuTableTest, KeysMapToTheirCommands) {
  struct Case {
    char key;
    MenuAction action;
    // Only TuneString rows carry a number, 1 to 6. The other rows expect 0, so the lookup must
    // also return a definite string number for keys without a string.
    int string_number;
    const char* what;
  } cases[] = {
      {'1', MenuAction::TuneString, 1, "E6"},
      {'2', MenuAction::TuneString, 2, "A5"},
      {'3', MenuAction::TuneString, 3, "D4"},
      {'4', MenuAction::TuneString, 4, "G3"},
      {'5', MenuAction::TuneString, 5, "H2"},
      {'6', MenuAction::TuneString, 6, "E1"},
      {'7', MenuAction::ConfigMenu, 0, "configuration"},
      {'0', MenuAction::Exit, 0, "exit"},
      {'8', MenuAction::None, 0, "next digit has no command"},
      {'a', MenuAction::None, 0, "a letter"},
      {0, MenuAction::None, 0, "first half of an extended key"},
      {3, MenuAction::None, 0, "Ctrl-Break's character"},
      {13, MenuAction::None, 0, "Enter is used nowhere"},
      {0x30, MenuAction::Exit, 0, "Alt+B's scan code 30h acts as 0"},
      {0x3B, MenuAction::None, 0, "F1's scan code"},
  };
  for (const Case& c : cases) {
    shell::MenuCommand command = shell::LookUpMenuKey(c.key);
    EXPECT_EQ(command.action, c.action) << c.what;
    EXPECT_EQ(command.string_number, c.string_number) << c.what;
  }
}

}  // namespace
