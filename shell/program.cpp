#include "shell/program.h"

#include "platform/console.h"
#include "platform/machine.h"
#include "shell/cursor_shape.h"
#include "shell/main_menu.h"
#include "shell/program_state.h"
#include "shell/screens/screens.h"
#include "spectrum/buffers.h"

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
  BasePort = DefaultBasePort;
  NoiseLevel = DefaultNoiseLevel;
  SetCursorShape(HiddenCursorShape, SavedCursor);
  screens::ShowScreen(screens::SplashScreen);
  MenuKey = platform::ReadKey();
  RunMainMenu();
}

void ExitProgram() {
  SetCursorShape(SavedCursor, SavedCursor);
  platform::TextBackground(Black);
  platform::TextColor(White);
  platform::ClearScreen();
  platform::WriteLine(FarewellLine);
  platform::Halt(NormalExitCode);
}

}  // namespace shell
