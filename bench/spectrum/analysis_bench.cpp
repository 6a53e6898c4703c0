// Times the whole analysis of one capture (PrepareSpectrum, RunFFT, FindFundamental on the D
// string's window) on a synthesized pluck, beside FFTW's 8192-point complex transform of the
// same samples, and ends with the summary lines analysis_ms_median and analysis_vs_fftw_ratio.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "bench/support/median_reporter.h"
#include "spectrum/bit_reverse.h"
#include "spectrum/buffers.h"
#include "spectrum/fft.h"
#include "spectrum/fundamental.h"

namespace {

constexpr double SampleRateHz = 1193180.0 / 290;  // what the timer divisor obtains
constexpr double PluckHz = 146.66;                // the D string in tune
constexpr int16_t WindowLowHz = 120, WindowHighHz = 160;
constexpr int HarmonicCount = 8;
constexpr double DecaySeconds = 1.2;  // a string rings down over the two-second capture
constexpr double PeakSwing = 90.0;    // in sample steps around the mid level
constexpr double MidLevel = 128.0;
constexpr double NoiseSwing = 2.0;  // hiss of the card's input, in sample steps
constexpr double SampleMax = 255.0;
constexpr uint32_t NoiseSeed = 146;
constexpr uint32_t LcgMultiplier = 1103515245u, LcgIncrement = 12345u, LcgMask = 0x7FFFFFFFu;

const char* const AnalysisName = "analysis";
const char* const FftwName = "fftw_complex_8192";

// A plucked string: harmonics falling off as 1/h, a common exponential decay, a little noise,
// quantized to the card's unsigned bytes.
std::vector<float> PluckedD() {
  std::vector<float> samples(spectrum::SampleCount);
  uint32_t noise = NoiseSeed;
  double harmonic_sum = 0;
  for (int h = 1; h <= HarmonicCount; ++h) harmonic_sum += 1.0 / h;
  for (int32_t n = 0; n < spectrum::SampleCount; ++n) {
    const double t = n / SampleRateHz;
    double tone = 0;
    for (int h = 1; h <= HarmonicCount; ++h) {
      tone += std::sin(2 * std::numbers::pi * h * PluckHz * t) / h;
    }
    noise = (LcgMultiplier * noise + LcgIncrement) & LcgMask;
    const double hiss = NoiseSwing * (2.0 * noise / LcgMask - 1.0);
    const double level = MidLevel + PeakSwing * std::exp(-t / DecaySeconds) * tone / harmonic_sum;
    samples[n] = static_cast<float>(std::clamp(std::nearbyint(level + hiss), 0.0, SampleMax));
  }
  return samples;
}

void LoadCapture(const std::vector<float>& samples) {
  for (int32_t n = 0; n < spectrum::SampleCount; ++n) {
    spectrum::RealPart[n] = samples[n];
    spectrum::ImagPart[n] = 0.0f;
  }
}

void AnalysisBenchmark(benchmark::State& state, const std::vector<float>& capture) {
  for (auto _ : state) {
    state.PauseTiming();  // the sampler, not the analysis, fills the buffers
    LoadCapture(capture);
    state.ResumeTiming();
    spectrum::PrepareSpectrum();
    spectrum::RunFFT();
    benchmark::DoNotOptimize(spectrum::FindFundamental(WindowLowHz, WindowHighHz));
  }
}

void FftwBenchmark(benchmark::State& state, const std::vector<float>& capture) {
  auto* in = fftwf_alloc_complex(spectrum::SampleCount);
  auto* out = fftwf_alloc_complex(spectrum::SampleCount);
  // Planning with FFTW_MEASURE overwrites both arrays, so the capture goes in afterwards.
  fftwf_plan plan = fftwf_plan_dft_1d(spectrum::SampleCount, in, out, FFTW_FORWARD, FFTW_MEASURE);
  for (int32_t n = 0; n < spectrum::SampleCount; ++n) {
    in[n][0] = capture[n];
    in[n][1] = 0.0f;
  }
  for (auto _ : state) {
    fftwf_execute(plan);
    benchmark::DoNotOptimize(out[0][0]);
    benchmark::ClobberMemory();
  }
  fftwf_destroy_plan(plan);
  fftwf_free(in);
  fftwf_free(out);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<float> capture = PluckedD();
  spectrum::InitSpectrum();

  // The analysis has to find the string it is timed on, or the figure means nothing.
  LoadCapture(capture);
  spectrum::PrepareSpectrum();
  spectrum::RunFFT();
  const long double found_hz = spectrum::FindFundamental(WindowLowHz, WindowHighHz);
  if (std::fabs(static_cast<double>(found_hz) - PluckHz) > spectrum::HzPerBin) {
    std::fprintf(stderr, "the analysis found %.3Lf Hz in a pluck of %.2f Hz\n", found_hz, PluckHz);
    return 1;
  }

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RegisterBenchmark(AnalysisName, AnalysisBenchmark, capture)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark(FftwName, FftwBenchmark, capture)->Unit(benchmark::kMicrosecond);
  bench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const std::optional<double> analysis = reporter.Seconds(AnalysisName);
  const std::optional<double> fftw = reporter.Seconds(FftwName);
  if (!analysis || !fftw) return 0;
  std::printf("analysis_ms_median: %.4f\n", *analysis * 1e3);
  std::printf("analysis_vs_fftw_ratio: %.2f\n", *analysis / *fftw);
  return 0;
}
