// What the machine's thread pays for a live input beside the emulation, per call: a
// conversion of the card reading the stream's ring (the tuner waiting for a pluck makes about
// 29,000 a second of machine time, 34 us apart) and a look at the input's level (the newest
// 0.3 s, ten a second, a tenth of a second having arrived since the last). Over a ring filled
// as a 48 kHz stream fills it, with a quiet noise in it. Ends with live_conversion_ns_median
// and input_level_us_median.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "bench/support/median_reporter.h"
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
constexpr uint32_t LookFrames = RateHz / 10;     // what arrives between two looks at the level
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

// Between two looks, a tenth of a second of the stream arrives, as it does while the status
// shows the level: a look pays for what is new.
void LevelBenchmark(benchmark::State& state) {
  host::audio::FrameRing ring;
  Fill(ring);
  std::vector<float> tenth(LookFrames);
  for (size_t i = 0; i < tenth.size(); ++i)
    tenth[i] = static_cast<float>(static_cast<int>(i * 7919 % 2001) - 1000) / 40000.0f;
  for (auto _ : state) {
    state.PauseTiming();
    for (uint32_t done = 0; done < LookFrames; done += PeriodFrames)
      ring.Write(tenth.data() + done, std::min(PeriodFrames, LookFrames - done));
    state.ResumeTiming();
    benchmark::DoNotOptimize(host::audio::NewestPeakDistance(ring, RateHz));
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RegisterBenchmark(ConversionName, ConversionBenchmark);
  benchmark::RegisterBenchmark(LevelName, LevelBenchmark)->Unit(benchmark::kMicrosecond);
  bench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const std::optional<double> conversion = reporter.Seconds(ConversionName);
  const std::optional<double> level = reporter.Seconds(LevelName);
  if (!conversion || !level) return 0;
  std::printf("live_conversion_ns_median: %.2f\n", *conversion * 1e9);
  std::printf("input_level_us_median: %.2f\n", *level * 1e6);
  return 0;
}
