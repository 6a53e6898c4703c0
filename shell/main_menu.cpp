#include "shell/main_menu.h"

#include "runtime/console.h"
#include "screens/screens.h"
#include "shell/config_menu.h"
#include "shell/program.h"
#include "state/program_state.h"
#include "tuning/session/tuning_session.h"

namespace shell {
namespace {

struct MenuEntry {
  char key;
  MenuCommand command;
};

constexpr MenuEntry MenuEntries[] = {
    {'1', {MenuAction::TuneString, 1}}, {'2', {MenuAction::TuneString, 2}},
    {'3', {MenuAction::TuneString, 3}}, {'4', {MenuAction::TuneString, 4}},
    {'5', {MenuAction::TuneString, 5}}, {'6', {MenuAction::TuneString, 6}},
    {'7', {MenuAction::ConfigMenu, 0}}, {'0', {MenuAction::Exit, 0}},
};

}  // namespace

MenuCommand LookUpMenuKey(char key) {
  for (const MenuEntry& entry : MenuEntries)
    if (entry.key == key) return entry.command;
  return {};
}

void DispatchMenuKey(char key) {
  MenuCommand command = LookUpMenuKey(key);
  switch (command.action) {
    case MenuAction::TuneString:
      runtime::ClearScreen();
      tuning::TuneString(command.string_number);
      return;
    case MenuAction::ConfigMenu:
      runtime::ClearScreen();
      ConfigMenu();
      return;
    case MenuAction::Exit:
      ExitProgram();  // the screen is not cleared first
    case MenuAction::None:
      return;
  }
}

void RunMainMenu() {
  for (;;) {
    screens::ShowScreen(screens::MainMenuScreen);
    state::MenuKey = runtime::ReadKey();
    DispatchMenuKey(state::MenuKey);
  }
}

}  // namespace shell
