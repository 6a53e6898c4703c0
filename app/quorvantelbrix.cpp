// The host program: reads the machine options, fits the sound card with its input, powers on
// the virtual PC with the terminal as its screen and keyboard, and runs the tuner on it until
// the tuner ends.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/options.h"
#include "platform/audio/input_choice.h"
#include "platform/audio/live_input.h"
#include "platform/machine.h"
#include "platform/wiring.h"
#include "shell/program.h"
#ifdef QUORV_HAVE_TERMINAL
#include "platform/terminal/terminal.h"
#endif

namespace {

constexpr int UsageExitCode = 2;
constexpr int NoDevicesExitCode = 1;

int ListInputs() {
  std::string error;
  std::vector<platform::audio::live::InputDevice> devices =
      platform::audio::live::ListInputs(error);
  if (!error.empty()) {
    std::fprintf(stderr, "quorvantelbrix: %s\n", error.c_str());
    return NoDevicesExitCode;
  }
  for (const auto& device : devices)
    std::printf("%s%s\n", device.name.c_str(), device.is_default ? " (default)" : "");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  app::Options options = app::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!options.error.empty()) {
    std::fprintf(stderr, "quorvantelbrix: %s\nTry 'quorvantelbrix --help'.\n",
                 options.error.c_str());
    return UsageExitCode;
  }
  if (options.show_help) {
    std::fputs(app::UsageText().c_str(), stdout);
    return 0;
  }
  if (options.show_version) {
    std::printf("quorvantelbrix %s\n", QUORV_VERSION);
    return 0;
  }
  if (options.list_inputs) return ListInputs();

  std::string error;
  if (!platform::audio::PrepareInput(options.input, error)) {
    std::fprintf(stderr, "quorvantelbrix: %s\n", error.c_str());
    return UsageExitCode;
  }
  platform::wiring::FitSoundCard(platform::audio::FittingFor(options.input, options.card_port));
  platform::PowerOnMachine();
#ifdef QUORV_HAVE_TERMINAL
  if (!platform::terminal::Start(error)) {
    std::fprintf(stderr, "quorvantelbrix: %s\n", error.c_str());
    return UsageExitCode;
  }
#else
  std::fprintf(stderr, "quorvantelbrix: built without a terminal front end\n");
  return UsageExitCode;
#endif
  int exit_code = platform::RunMachine([] { shell::ProgramMain(); });
  // The terminal is restored by now: what went wrong with a live device can be said.
  std::string problem = platform::audio::InputProblem();
  platform::audio::CloseInput();
  if (!problem.empty()) std::fprintf(stderr, "quorvantelbrix: %s\n", problem.c_str());
  return exit_code;
}
