// The headless runs of the end-to-end table, from their command lines, in this process: with
// the board fast-forwarding and without, each prints the same bytes, ends the same way with
// the same exit status and last words, and stops at the same machine tick.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/input_choice.h"
#include "app/options.h"
#include "app/reader_cues.h"
#include "board/clock.h"
#include "board/machine.h"
#include "board/spend.h"
#include "host/frontends/headless/headless.h"
#include "runtime/runtime_error.h"
#include "shell/program.h"

namespace {

namespace headless = host::frontends::headless;

const std::string Data = QUORV_TEST_DATA_DIR;

// What one run leaves behind, copied out of the board and the input so that two runs made one
// after the other can be compared.
struct Printed {
  // Stays false when the input could not be prepared; the other fields then hold only their
  // defaults.
  bool started = false;
  std::string out;
  headless::Outcome outcome;
  std::string problem;
  board::Ticks end = 0;
};

// What RunHeadless does with the options, its standard output in memory.
Printed RunHeadless(const std::vector<std::string>& args, bool fast_forward) {
  // A parse error is recorded as a failure but does not stop the run.
  app::Options options = app::ParseOptions(args);
  EXPECT_EQ(options.error, "");
  Printed printed;
  std::string error;
  // ASSERT macros need a function returning void, hence the explicit return; it comes before the
  // board is touched.
  if (!app::PrepareInput(options.input, error)) {
    ADD_FAILURE() << error;
    return printed;
  }
  // Set before power-on, so the whole run, start included, is in one mode.
  board::SetFastForward(fast_forward);
  board::PowerOnMachine(app::FittingFor(options.card_port));
  headless::RunSettings settings;
  settings.keys = options.keys;
  settings.printing = options.printing;
  // The limit is in machine ticks, not host time, so it falls at the same point in both modes.
  settings.limit = board::TicksFromSeconds(options.max_seconds);
  settings.cues = app::TunerReaderCues();
  char* text = nullptr;
  size_t size = 0;
  // The stream allocates and grows the buffer; text and size can be relied on only after a flush
  // or close.
  settings.out = open_memstream(&text, &size);
  printed.outcome =
      headless::Run([] { runtime::RunCatchingHeapOverflow(shell::ProgramMain); }, settings);
  printed.end = board::Now();
  std::fclose(settings.out);
  // Copied by length, so a zero byte in the output would not cut it short.
  printed.out.assign(text, size);
  std::free(text);
  printed.problem = app::InputProblem();
  app::CloseInput();
  // The setting outlives the call: without this, a run with false would leave later tests in the
  // same process without fast-forwarding.
  board::SetFastForward(true);
  printed.started = true;
  return printed;
}

struct Case {
  const char* what;
  std::vector<std::string> args;
};

// Key scripts without a 0 carry --max-seconds, which bounds the run. In "missing card" the card
// sits at 230h while the program's default base port is 220h.
std::vector<Case> Cases() {
  const std::string pluck = Data + "/pluck_e6.wav";
  return {
      {"perfect", {"--headless", "--input", pluck, "--keys", "x10"}},
      {"perfect from a tone", {"--headless", "--input", "tone:82.41", "--keys", "x10"}},
      {"loosen",
       {"--headless", "--input", Data + "/pluck_e6_sharp.wav", "--keys", "x1", "--max-seconds",
        "4.5"}},
      {"tighten",
       {"--headless", "--input", Data + "/pluck_e6_flat.wav", "--keys", "x1", "--max-seconds",
        "4.5"}},
      {"missed, then 20 s of silence",
       {"--headless", "--input", Data + "/pluck_40hz.wav", "--keys", "x1", "--max-seconds", "25"}},
      {"configuration",
       {"--headless", "--input", pluck, "--card-port", "230", "--keys", "x1q712302<BS>2<Esc>01"}},
      {"missing card", {"--headless", "--input", "none", "--card-port", "230", "--keys", "x3q0"}},
      {"port without a card", {"--headless", "--input", "tone:82.41", "--keys", "x71210000"}},
      {"noise level", {"--headless", "--input", "none", "--keys", "x724200"}},
      {"A2 in tune", {"--headless", "--input", "tone:110", "--keys", "x20"}},
      {"D3 in tune", {"--headless", "--input", "tone:146.83", "--keys", "x30"}},
      {"G3 in tune", {"--headless", "--input", "tone:196", "--keys", "x40"}},
      {"B3 in tune", {"--headless", "--input", "tone:246.94", "--keys", "x50"}},
      {"E4 in tune", {"--headless", "--input", "tone:329.63", "--keys", "x60"}},
      {"E6 flat", {"--headless", "--input", "tone:81", "--keys", "x1", "--max-seconds", "12"}},
      {"E6 sharp", {"--headless", "--input", "tone:84", "--keys", "x1", "--max-seconds", "12"}},
      {"40 Hz", {"--headless", "--input", "tone:40", "--keys", "x1", "--max-seconds", "12"}},
      {"read as lines", {"--headless=lines", "--input", pluck, "--keys", "x10"}},
      {"last screen only",
       {"--headless=last", "--input", "tone:110", "--keys", "x2", "--max-seconds", "9"}},
  };
}

TEST(FastForwardHeadlessTest, EveryRunPrintsTheSameAndEndsAtTheSameTick) {
  for (const Case& c : Cases()) {
    // The run without fast-forwarding is the reference for the other.
    Printed off = RunHeadless(c.args, false);
    Printed on = RunHeadless(c.args, true);
    // Two runs that never started would compare equal, so this ends the test, remaining cases
    // included; the checks below let the loop go on.
    ASSERT_TRUE(off.started && on.started) << c.what;
    // Guards the next check, which two empty outputs would pass.
    EXPECT_FALSE(off.out.empty()) << c.what;
    // Compared as a bool so that a failure does not dump both whole outputs.
    EXPECT_TRUE(on.out == off.out) << c.what << ": what is printed";
    EXPECT_EQ(on.outcome.exit_code, off.outcome.exit_code) << c.what;
    EXPECT_EQ(on.outcome.message, off.outcome.message) << c.what;
    EXPECT_EQ(on.outcome.ending, off.outcome.ending) << c.what;
    EXPECT_EQ(on.outcome.polling, off.outcome.polling) << c.what;
    EXPECT_EQ(on.problem, off.problem) << c.what;
    // Exact, with no tolerance: a skip that overshoots by one tick fails here even if the printed
    // bytes agree.
    EXPECT_EQ(on.end, off.end) << c.what << ": the final tick";
  }
}

}  // namespace
