// The host program: reads the machine options, fits the sound card with its input, powers on
// the virtual PC with the terminal as its screen and keyboard (or the terminal's keys and the
// screen written as lines; or, headless, with scripted keys and the screens printed as text),
// and runs the tuner on it until the tuner ends.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "app/input_choice.h"
#include "app/options.h"
#include "app/reader_cues.h"
#include "app/standard_output.h"
#include "board/machine.h"
#include "board/wiring.h"
#include "host/audio/drivers/capture_device.h"
#include "host/audio/drivers/quiet_stderr.h"
#include "host/audio/input_level.h"
#include "host/audio/live/live_input.h"
#include "host/frontends/headless/headless.h"
#include "host/frontends/headless/key_stream.h"
#include "host/frontends/lines/lines.h"
#include "host/quoted.h"
#include "runtime/runtime_error.h"
#include "shell/program.h"
#include "state/program_state.h"
#ifdef QUORV_HAVE_TERMINAL
#include "host/frontends/terminal/terminal.h"
#endif

namespace {

constexpr int UsageExitCode = 2;
constexpr int NoDevicesExitCode = 1;

// Memory that runs out while the host gets the machine ready (the arguments, the options, the
// input, the terminal) is the heap overflow the program itself would meet: its run-time error
// 203, never an abort. Set as the new handler, since with no heap left even a std::bad_alloc
// may not be thrown; once the machine runs, its own run-time error path takes over.
[[noreturn]] void OutOfMemoryBeforeStart() {
  runtime::RuntimeErrorBeforeStart(runtime::HeapOverflowError);
}

// Runs the machine with memory errors left to its run-time error path.
template <typename Run>
auto WithMachineMemoryErrors(Run run) {
  std::set_new_handler(nullptr);
  auto result = run();
  std::set_new_handler(OutOfMemoryBeforeStart);
  return result;
}

// A problem's one line on stderr. It may hold what a sound server, a library or a file
// system said (a device's name, an error text), which the line must not let act on the
// terminal.
void SayProblem(const std::string& problem) {
  std::fprintf(stderr, "quorvantelbrix: %s\n", host::TerminalSafe(problem).c_str());
}

int ListInputs() {
  std::string error;
  std::vector<host::audio::live::InputDevice> devices = host::audio::live::ListInputs(error);
  host::audio::RestoreStderr();  // a probe left behind may still hold it quiet
  // A device's name is outside text: made safe, so that no byte of it acts on a terminal.
  for (const auto& device : devices) {
    std::printf("%s%s\n", host::TerminalSafe(device.name).c_str(),
                device.is_default ? " (default)" : "");
    for (size_t c = 0; c < device.channels.size(); ++c) {
      std::printf("  %c%zu %s\n", host::audio::ChannelMark, c + 1,
                  host::TerminalSafe(device.channels[c]).c_str());
    }
  }
  // An API that offered nothing is no error while another did: a note after the list, in
  // brackets as the default's mark is, so that no reader takes it for a device.
  if (devices.empty())
    SayProblem(error);
  else if (!error.empty())
    std::printf("(nothing from %s)\n", host::TerminalSafe(error).c_str());
  return app::CloseStandardOutput(devices.empty() ? NoDevicesExitCode : 0);
}

void UsageError(const std::string& error) {
  std::fprintf(stderr, "quorvantelbrix: %s\nTry 'quorvantelbrix --help' for more information.\n",
               error.c_str());
}

// Gets the card's input ready, fits the card with it and powers the machine on; false, with
// the reason on stderr, when the input cannot be had (a missing or undecodable file).
bool PowerOnWithInput(const app::Options& options) {
  std::string error;
  if (!app::PrepareInput(options.input, error)) {
    SayProblem(error);
    return false;
  }
  board::PowerOnMachine(app::FittingFor(options.card_port));
  return true;
}

// The tuner on the fast clock with no terminal. Its keys come from --keys, else from a
// standard input that is not a terminal (one at a person's terminal would wait for ever).
int RunHeadless(const app::Options& options) {
  host::frontends::headless::RunSettings settings;
  settings.keys = options.keys;
  settings.printing = options.printing;
  settings.limit = board::TicksFromSeconds(options.max_seconds);
  settings.cues = app::TunerReaderCues();
  // Read as the run needs them, waiting no longer than the run may last. What has come by the
  // start is looked at first: an input wrong from its first bytes, or one that never ends, is
  // refused before anything runs.
  std::optional<host::frontends::headless::KeyStream> stream;
  if (!options.keys_given && !isatty(STDIN_FILENO)) {
    using Clock = std::chrono::steady_clock;
    Clock::time_point started = Clock::now();
    stream.emplace(STDIN_FILENO);
    if (stream->Read(settings.keys, started) ==
        host::frontends::headless::KeyStream::Result::Refused) {
      UsageError("standard input: " + stream->error());
      return UsageExitCode;
    }
    settings.key_stream = &*stream;
    settings.keys_deadline = started + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(options.max_seconds));
  }
  if (!PowerOnWithInput(options)) return UsageExitCode;
  host::frontends::headless::Outcome outcome = WithMachineMemoryErrors([&] {
    return host::frontends::headless::Run(
        [] { runtime::RunCatchingHeapOverflow(shell::ProgramMain); }, settings);
  });
  std::string problem = app::InputProblem();
  app::CloseInput();
  if (!outcome.message.empty()) std::fprintf(stderr, "%s\n", outcome.message.c_str());
  if (!problem.empty()) SayProblem(problem);
  if (outcome.ending == host::frontends::headless::Ending::KeysRefused) {
    int status = app::CloseStandardOutput(UsageExitCode, outcome.write_error);
    UsageError("standard input: " + host::TerminalSafe(outcome.keys_error));
    return status;
  }
  // The tuner polls the keyboard only while it waits for a pluck.
  if (outcome.ending == host::frontends::headless::Ending::TimeLimit && outcome.polling)
    std::fprintf(stderr, "quorvantelbrix: still listening for a pluck at the %g s limit\n",
                 options.max_seconds);
  return app::CloseStandardOutput(outcome.exit_code, outcome.write_error);
}

// The full screen's status: what the card hears, after how loud it is against the noise level
// the program waits for a pluck with (the level first, so that a terminal's width never cuts it
// off). The screen reader's lines say what the card hears alone: a level that moves all the
// time would bury the screen's lines.
std::function<std::string()> FullScreenStatus() {
  std::function<std::string()> status = app::InputStatus();
  std::function<std::optional<int>()> level = app::InputLevel();
  if (!status || !level) return status;
  return [status, level] {
    std::string heard = status();
    std::optional<int> peak = level();
    if (heard.empty() || !peak) return heard;
    return host::audio::LevelWords(*peak, state::NoiseLevel) + ", " + heard;
  };
}

// A person's terminal: the screen drawn in it, or with --lines written as lines of text.
bool StartPersonsFrontEnd(const app::Options& options, std::string& error) {
  host::pacing::TimeBase* audio = app::InputTimeBase();
  if (options.lines) {
    host::frontends::lines::Settings settings;
    settings.bell = options.bell;
    settings.host_status = app::InputStatus();
    settings.cues = app::TunerReaderCues();
    return host::frontends::lines::Start(settings, error, audio);
  }
#ifdef QUORV_HAVE_TERMINAL
  return host::frontends::terminal::Start(error, audio, FullScreenStatus());
#else
  error = "built without a terminal front end";
  return false;
#endif
}

int Main(int argc, char** argv) {
  app::Options options = app::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!options.error.empty()) {
    UsageError(options.error);
    return UsageExitCode;
  }
  if (options.show_help) {
    std::fputs(app::UsageText().c_str(), stdout);
    return app::CloseStandardOutput(0);
  }
  if (options.show_version) {
    std::fputs(app::VersionText(QUORV_VERSION).c_str(), stdout);
    return app::CloseStandardOutput(0);
  }
  if (options.list_inputs) return ListInputs();
  if (options.headless) return RunHeadless(options);

  if (!PowerOnWithInput(options)) return UsageExitCode;
  std::string error;
  bool started = false;
  try {
    started = StartPersonsFrontEnd(options, error);
  } catch (const std::bad_alloc&) {
    std::fputs("quorvantelbrix: not enough memory to start the terminal\n", stderr);
    return runtime::HeapOverflowError;
  }
  if (!started) {
    SayProblem(error);
    return UsageExitCode;
  }
  int exit_code = WithMachineMemoryErrors([] {
    return board::RunMachine([] { runtime::RunCatchingHeapOverflow(shell::ProgramMain); });
  });
  // The terminal is restored by now: what went wrong with a live device can be said.
  std::string problem = app::InputProblem();
  app::CloseInput();
  host::audio::RestoreStderr();
  if (!problem.empty()) SayProblem(problem);
  int farewell_error = 0;
  if (options.lines) farewell_error = host::frontends::lines::OutputWriteError();
#ifdef QUORV_HAVE_TERMINAL
  else
    farewell_error = host::frontends::terminal::FarewellWriteError();
#endif
  return app::CloseStandardOutput(exit_code, farewell_error);
}
}  // namespace

int main(int argc, char** argv) {
  app::HoldClosedStandardDescriptors();
  std::set_new_handler(OutOfMemoryBeforeStart);
  try {
    return Main(argc, argv);
  } catch (const std::bad_alloc&) {
    // From a library that reports memory running out as std::bad_alloc (the file input).
    OutOfMemoryBeforeStart();
  }
}
