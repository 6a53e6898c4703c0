// The main menu: shows its screen, reads a key and dispatches it from a constant table to a
// tuning session for one of the six strings, the configuration menu, or the exit.
#pragma once

namespace shell {

[[noreturn]] void RunMainMenu();

// Acts on one key as the menu does; a key with no command does nothing.
void DispatchMenuKey(char key);

}  // namespace shell
