// What the machine's thread pays for a live input beside the emulation, per call: a
// conversion of the card reading the stream's ring (the tuner waiting for a pluck makes about
// 29,000 a second of machine time, 34 us apart) and a look at the input's level (the newest
// 0.3 s, ten a second). Over a ring filled as a 48 kHz stream fills it, with a quiet noise in
// it. Ends with live_conversion_ns_median and input_level_us_median.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "board/clock.h"
#include "host/audio/frame_ring.h"
#include "host/audio/input_level.h"
#include "host/audio/live/capture_timeline.h"

namespace {

constexpr uint32_t RateHz = 48000;
constexpr uint32_t PeriodFrames = 1024;
constexpr uint64_t RingFrames = 1 << 20;
constexpr uint64_t StreamFrames = 10 * RateHz;
constexpr uint64_t MarginFrames = 2 * PeriodFrames;
constexpr board::Ticks ConversionGapTicks = 41;  // 34 us, a pass of the wait for a pluck
constexpr const char* ConversionName = "live_conversion";
constexpr const char* LevelName = "input_level";

// The stream's frames: a quiet noise of a few converter steps, from a fixed seed.
void Fill(host::audio::FrameRing& ring) {
  ring.Reset(RingFrames, PeriodFrames);
  std::vector<float> period(PeriodFrames);
  uint32_t seed = 1;
  for (uint64_t written = 0; written < StreamFrames; written += PeriodFrames) {
    for (float& level : period) {
      seed = seed * 1103515245u + 12345u;
      level = static_cast<float>(static_cast<int>((seed >> 8) % 2001) - 1000) / 40000.0f;
    }
    ring.Write(period.data(), PeriodFrames);
  }
}

void ConversionBenchmark(benchmark::State& state) {
  host::audio::FrameRing ring;
  Fill(ring);
  host::audio::CaptureTimeline timeline;
  timeline.Start(&ring, RateHz, MarginFrames);
  timeline.Anchor(0);
  const board::Ticks last = timeline.ReachedTicks();
  board::Ticks at = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(timeline.SampleAt(at));
    at = at + ConversionGapTicks < last ? at + ConversionGapTicks : 0;
  }
}

void LevelBenchmark(benchmark::State& state) {
  host::audio::FrameRing ring;
  Fill(ring);
  for (auto _ : state) benchmark::DoNotOptimize(host::audio::NewestPeakDistance(ring, RateHz));
}

// Keeps each benchmark's median (or its one run), in nanoseconds.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  MedianReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      if (!median && !single) continue;
      median_ns[run.run_name.function_name] =
          run.GetAdjustedRealTime() * NsPerSecond / benchmark::GetTimeUnitMultiplier(run.time_unit);
    }
  }

  std::map<std::string, double> median_ns;

 private:
  static constexpr double NsPerSecond = 1e9;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RegisterBenchmark(ConversionName, ConversionBenchmark);
  benchmark::RegisterBenchmark(LevelName, LevelBenchmark)->Unit(benchmark::kMicrosecond);
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const auto conversion = reporter.median_ns.find(ConversionName);
  const auto level = reporter.median_ns.find(LevelName);
  if (conversion == reporter.median_ns.end() || level == reporter.median_ns.end()) return 0;
  std::printf("live_conversion_ns_median: %.2f\n", conversion->second);
  std::printf("input_level_us_median: %.2f\n", level->second / 1e3);
  return 0;
}
