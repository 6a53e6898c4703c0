// The main menu: shows its screen, reads a key and dispatches it from a constant table to a
// tuning session for one of the six strings, the configuration menu, or the exit.
#pragma once

#include <cstdint>

namespace shell {

[[noreturn]] void RunMainMenu();

enum class MenuAction { None, TuneString, ConfigMenu, Exit };

struct MenuCommand {
  MenuAction action = MenuAction::None;
  uint8_t string_number = 0;  // for TuneString: 1 = E6 .. 6 = E1, in the order of the menu rows
};

// What a key at the main menu does; a key with no command gives MenuAction::None.
MenuCommand LookUpMenuKey(char key);

// Acts on one key as the menu does.
void DispatchMenuKey(char key);

}  // namespace shell
