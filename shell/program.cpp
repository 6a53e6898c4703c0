#include "shell/program.h"

#include "platform/console.h"
#include "platform/machine.h"
#include "screens/screens.h"
#include "shell/cursor_shape.h"
#include "shell/main_menu.h"
#include "spectrum/buffers.h"
#include "state/program_state.h"

namespace shell {
namespace {

constexpr int Black = 0;
constexpr int White = 15;
constexpr int NormalExitCode = 0;

}  // namespace

void ProgramMain() {
  platform::StartConsole();
  spectrum::InitSpectrum();  // both buffers exist before anything else of the program runs
  platform::SetCheckBreak(false);
  state::BasePort = state::DefaultBasePort;
  state::NoiseLevel = state::DefaultNoiseLevel;
  SetCursorShape(HiddenCursorShape, state::SavedCursor);
  screens::ShowScreen(screens::SplashScreen);
  state::MenuKey = platform::ReadKey();
  RunMainMenu();
}

void ExitProgram() {
  SetCursorShape(state::SavedCursor, state::SavedCursor);
  platform::TextBackground(Black);
  platform::TextColor(White);
  platform::ClearScreen();
  platform::WriteLine(FarewellLine);
  platform::Halt(NormalExitCode);
}

}  // namespace shell
