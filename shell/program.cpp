#include "shell/program.h"

#include "board/machine.h"
#include "runtime/console.h"
#include "screens/screens.h"
#include "shell/cursor_shape.h"
#include "shell/main_menu.h"
#include "spectrum/buffers.h"
#include "state/program_state.h"

namespace shell {
namespace {

constexpr int NormalExitCode = 0;

}  // namespace

void ProgramMain() {
  runtime::StartConsole();
  spectrum::InitSpectrum();  // both buffers exist before anything else of the program runs
  runtime::SetCheckBreak(false);
  state::BasePort = state::DefaultBasePort;
  state::NoiseLevel = state::DefaultNoiseLevel;
  SetCursorShape(HiddenCursorShape, state::SavedCursor);
  screens::ShowScreen(screens::SplashScreen);
  state::MenuKey = runtime::ReadKey();
  RunMainMenu();
}

void ExitProgram() {
  SetCursorShape(state::SavedCursor, state::SavedCursor);
  runtime::TextBackground(runtime::Black);
  runtime::TextColor(runtime::White);
  runtime::ClearScreen();
  runtime::WriteLine(FarewellLine);
  board::Halt(NormalExitCode);
}

}  // namespace shell
