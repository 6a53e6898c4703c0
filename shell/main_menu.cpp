#include "shell/main_menu.h"

#include <cstdint>

#include "platform/console.h"
#include "shell/config_menu.h"
#include "shell/program.h"
#include "shell/program_state.h"
#include "shell/screens/screens.h"
#include "tuning/session/tuning_session.h"

namespace shell {
namespace {

enum class MenuAction { TuneString, ConfigMenu, Exit };

struct MenuEntry {
  char key;
  MenuAction action;
  uint8_t string_number;  // for TuneString: 1 = E6 .. 6 = E1, in the order of the menu rows
};

constexpr MenuEntry MenuEntries[] = {
    {'1', MenuAction::TuneString, 1}, {'2', MenuAction::TuneString, 2},
    {'3', MenuAction::TuneString, 3}, {'4', MenuAction::TuneString, 4},
    {'5', MenuAction::TuneString, 5}, {'6', MenuAction::TuneString, 6},
    {'7', MenuAction::ConfigMenu, 0}, {'0', MenuAction::Exit, 0},
};

}  // namespace

void DispatchMenuKey(char key) {
  for (const MenuEntry& entry : MenuEntries) {
    if (entry.key != key) continue;
    switch (entry.action) {
      case MenuAction::TuneString:
        platform::ClearScreen();
        tuning::TuneString(entry.string_number);
        return;
      case MenuAction::ConfigMenu:
        platform::ClearScreen();
        ConfigMenu();
        return;
      case MenuAction::Exit:
        ExitProgram();  // the screen is not cleared first
    }
  }
}

void RunMainMenu() {
  for (;;) {
    screens::ShowScreen(screens::MainMenuScreen);
    MenuKey = platform::ReadKey();
    DispatchMenuKey(MenuKey);
  }
}

}  // namespace shell
