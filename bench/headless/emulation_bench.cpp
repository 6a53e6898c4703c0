// The emulation's CPU per second of machine time, in this process on the fast clock with the
// board fast-forwarding and without, in the same run: while the tuner waits for a pluck (a
// silent input, 10 s of waiting told apart from the start-up by a run 10 s shorter), and during
// a capture (an input never in tune, from the pause before each capture to the verdict's
// pause, the analysis measured alone and taken off). Ends with
// emulation_ms_per_machine_s_pluck_wait and emulation_ms_per_machine_s_capture, each with its
// _no_fast_forward figure and their _ratio, from the medians over the repetitions.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "bench/support/median_reporter.h"
#include "board/clock.h"
#include "board/keyboard.h"
#include "board/machine.h"
#include "board/spend.h"
#include "board/wiring.h"
#include "shell/program.h"
#include "spectrum/bit_reverse.h"
#include "spectrum/buffers.h"
#include "spectrum/fft.h"
#include "spectrum/fundamental.h"
#include "tuning/string_table.h"

namespace {

constexpr char Keys[] = "x1";  // leave the splash, tune string 1
constexpr double ShortWaitS = 2;
constexpr double LongWaitS = 12;
constexpr double CaptureRunS = 14;      // three passes of listen, capture and verdict
constexpr int CaptureNotePauseMs = 10;  // the pause between a pluck and its capture
constexpr int VerdictPauseMs = 2000;
// 8192 samples at 1193180 / 290 Hz.
constexpr double CaptureMachineS = 8192.0 * 290.0 / board::TimerClockHz;
constexpr double SquareHz = 40;  // a loud 40 Hz square: plucked at once, never in tune

double CpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

uint8_t Silence(board::Ticks) {
  return board::ConverterMidLevel;
}
uint8_t Square(board::Ticks at) {
  double cycles = SquareHz * static_cast<double>(at) / board::TimerClockHz;
  return cycles - std::floor(cycles) < 0.5 ? 28 : 228;
}

// A front end of the fast clock: the script's keys at key waits, the run's CPU noted at the
// pauses around each capture.
size_t NextKey = 0;
double CaptureStartCpu = -1;
double CaptureCpu = 0;
int Captures = 0;

void Idle(board::Ticks) {
  if (Keys[NextKey] == '\0') board::Halt(0);
  board::keyboard::Push({static_cast<uint8_t>(Keys[NextKey++]), 0});
}
void Settle(int pause_ms) {
  if (pause_ms == CaptureNotePauseMs) CaptureStartCpu = CpuSeconds();
  if (pause_ms == VerdictPauseMs && CaptureStartCpu >= 0) {
    CaptureCpu += CpuSeconds() - CaptureStartCpu;
    ++Captures;
    CaptureStartCpu = -1;
  }
}
void LimitReached(board::Ticks) {
  board::Halt(0);
}

// A whole run from power-on to `limit_s` of machine time; its CPU seconds.
double RunFor(uint8_t (*input)(board::Ticks), double limit_s) {
  board::wiring::SoundCardFitting fitting;
  fitting.fitted = true;
  fitting.input.sample_at = input;
  board::PowerOnMachine(fitting);
  board::FrontEnd front_end;
  front_end.idle = Idle;
  front_end.settle = Settle;
  board::InstallFrontEnd(front_end);
  board::ScheduleEvent(board::TicksFromSeconds(limit_s), LimitReached);
  NextKey = 0;
  CaptureStartCpu = -1;
  CaptureCpu = 0;
  Captures = 0;
  double start = CpuSeconds();
  board::RunMachine([] { shell::ProgramMain(); });
  return CpuSeconds() - start;
}

// The analysis after a capture of the square, alone: its median CPU seconds.
double AnalysisSeconds() {
  if (spectrum::RealPart == nullptr) spectrum::InitSpectrum();
  std::vector<float> capture(spectrum::SampleCount);
  for (int n = 0; n < spectrum::SampleCount; ++n)
    capture[n] = Square(static_cast<board::Ticks>(n) * 290);
  const tuning::GuitarString& string = tuning::GuitarStrings[1];
  std::vector<double> times;
  for (int i = 0; i < 21; ++i) {
    std::memcpy(spectrum::RealPart, capture.data(), capture.size() * sizeof(float));
    std::memset(spectrum::ImagPart, 0, capture.size() * sizeof(float));
    double start = CpuSeconds();
    spectrum::PrepareSpectrum();
    spectrum::RunFFT();
    benchmark::DoNotOptimize(spectrum::FindFundamental(string.WindowLowHz, string.WindowHighHz));
    times.push_back(CpuSeconds() - start);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

double Analysis = 0;

// Each iteration's time is the figure itself: CPU seconds per second of machine time.
void PluckWait(benchmark::State& state, bool fast_forward) {
  board::SetFastForward(fast_forward);
  for (auto _ : state) {
    double cpu = RunFor(Silence, LongWaitS) - RunFor(Silence, ShortWaitS);
    state.SetIterationTime(std::max(cpu, 0.0) / (LongWaitS - ShortWaitS));
  }
  board::SetFastForward(true);
}

void Capture(benchmark::State& state, bool fast_forward) {
  board::SetFastForward(fast_forward);
  for (auto _ : state) {
    RunFor(Square, CaptureRunS);
    if (Captures == 0) {
      state.SkipWithError("no capture ended in a verdict");
      break;
    }
    double cpu = CaptureCpu - Captures * Analysis;
    state.SetIterationTime(std::max(cpu, 0.0) / (Captures * CaptureMachineS));
  }
  board::SetFastForward(true);
}

void PrintFigure(const bench::MedianReporter& reporter, const std::string& name) {
  const std::optional<double> on = reporter.Seconds(name + "/fast_forward");
  const std::optional<double> off = reporter.Seconds(name + "/no_fast_forward");
  if (!on || !off) return;
  std::printf("emulation_ms_per_machine_s_%s: %.3f\n", name.c_str(), *on * 1e3);
  std::printf("emulation_ms_per_machine_s_%s_no_fast_forward: %.3f\n", name.c_str(), *off * 1e3);
  if (*off > 0)
    std::printf("emulation_ms_per_machine_s_%s_ratio: %.2f\n", name.c_str(), *on / *off);
}

}  // namespace

int main(int argc, char** argv) {
  Analysis = AnalysisSeconds();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  for (bool fast_forward : {true, false}) {
    const char* mode = fast_forward ? "/fast_forward" : "/no_fast_forward";
    benchmark::RegisterBenchmark((std::string("pluck_wait") + mode).c_str(), PluckWait,
                                 fast_forward)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((std::string("capture") + mode).c_str(), Capture, fast_forward)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMicrosecond);
  }
  bench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::printf("analysis_us_per_capture: %.1f\n", Analysis * 1e6);
  PrintFigure(reporter, "pluck_wait");
  PrintFigure(reporter, "capture");
  return 0;
}
