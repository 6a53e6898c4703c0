// Times a whole headless run of the tuner from a recorded pluck: the splash, the main menu,
// string 1 plucked in tune, the verdict, the menu again, on the fast clock with the screens
// printed to /dev/null. Ends with headless_sessions_per_s (sessions per second of CPU, from
// the median over the repetitions) and headless_times_real_time (machine time over CPU time),
// and the session's CPU with the board fast-forwarding and without, with their ratio.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/support/median_reporter.h"
#include "board/clock.h"
#include "board/machine.h"
#include "board/spend.h"
#include "board/wiring.h"
#include "host/audio/file_input.h"
#include "host/frontends/headless/headless.h"
#include "host/frontends/headless/key_script.h"
#include "shell/program.h"

namespace {

constexpr char PluckFile[] = QUORV_BENCH_DATA_DIR "/pluck_e6.wav";
constexpr char SessionKeys[] = "x1";  // leave the splash, tune string 1
constexpr char Verdict[] = "Your tuning is perfect !";
constexpr double LimitSeconds = 30;
const char* const SessionName = "headless_session";
const char* const SlowSessionName = "headless_session_no_fast_forward";

host::audio::file::FileInput File;
host::frontends::headless::RunSettings Settings;
board::Ticks SessionTicks = 0;

host::frontends::headless::Outcome RunSession(std::FILE* out) {
  board::wiring::SoundCardFitting fitting;
  fitting.fitted = true;
  fitting.input = File.Jack();
  board::PowerOnMachine(fitting);
  Settings.out = out;
  host::frontends::headless::Outcome outcome =
      host::frontends::headless::Run([] { shell::ProgramMain(); }, Settings);
  SessionTicks = board::Now();
  return outcome;
}

// The figure means nothing unless the run is the one-verdict session it claims to be.
bool SessionIsOneVerdict() {
  char* text = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  host::frontends::headless::Outcome outcome = RunSession(out);
  std::fclose(out);
  std::string printed(text, size);
  std::free(text);
  size_t first = printed.find(Verdict);
  bool one = first != std::string::npos && printed.find(Verdict, first + 1) == std::string::npos;
  if (one && outcome.ending == host::frontends::headless::Ending::KeysRanOut) return true;
  std::fprintf(stderr, "the benchmark's session did not end at the menu after one verdict\n");
  return false;
}

void SessionBenchmark(benchmark::State& state, std::FILE* sink) {
  for (auto _ : state) benchmark::DoNotOptimize(RunSession(sink).exit_code);
}

void SlowSessionBenchmark(benchmark::State& state, std::FILE* sink) {
  board::SetFastForward(false);
  for (auto _ : state) benchmark::DoNotOptimize(RunSession(sink).exit_code);
  board::SetFastForward(true);
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  if (!File.Open(PluckFile, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  host::frontends::headless::ParseKeyScript(SessionKeys, Settings.keys, error);
  Settings.limit = static_cast<board::Ticks>(LimitSeconds * board::TimerClockHz);
  if (!SessionIsOneVerdict()) return 1;
  std::FILE* sink = std::fopen("/dev/null", "w");
  if (sink == nullptr) return 1;

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RegisterBenchmark(SessionName, SessionBenchmark, sink)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(SlowSessionName, SlowSessionBenchmark, sink)
      ->Unit(benchmark::kMillisecond);
  bench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::fclose(sink);

  const double cpu_seconds = reporter.CpuSeconds(SessionName).value_or(0);
  const double slow_cpu_seconds = reporter.CpuSeconds(SlowSessionName).value_or(0);
  if (cpu_seconds <= 0) return 0;
  const double session_seconds = static_cast<double>(SessionTicks) / board::TimerClockHz;
  std::printf("headless_session_machine_s: %.3f\n", session_seconds);
  std::printf("headless_sessions_per_s: %.0f\n", 1.0 / cpu_seconds);
  std::printf("headless_times_real_time: %.0f\n", session_seconds / cpu_seconds);
  std::printf("headless_session_cpu_ms: %.3f\n", cpu_seconds * 1e3);
  if (slow_cpu_seconds > 0) {
    std::printf("headless_session_cpu_ms_no_fast_forward: %.3f\n", slow_cpu_seconds * 1e3);
    std::printf("headless_session_cpu_ratio: %.2f\n", cpu_seconds / slow_cpu_seconds);
  }
  return 0;
}
