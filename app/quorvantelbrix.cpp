// The host program: reads the machine options, powers on the virtual PC with the terminal as
// its screen and keyboard, and runs the tuner on it until the tuner ends.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/options.h"
#include "platform/machine.h"
#include "shell/program.h"
#ifdef QUORV_HAVE_TERMINAL
#include "platform/terminal/terminal.h"
#endif

namespace {

constexpr int UsageExitCode = 2;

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

  platform::PowerOnMachine();
#ifdef QUORV_HAVE_TERMINAL
  std::string error;
  if (!platform::terminal::Start(error)) {
    std::fprintf(stderr, "quorvantelbrix: %s\n", error.c_str());
    return UsageExitCode;
  }
#else
  std::fprintf(stderr, "quorvantelbrix: built without a terminal front end\n");
  return UsageExitCode;
#endif
  return platform::RunMachine([] { shell::ProgramMain(); });
}
