#include "host/audio/tone_input.h"

#include <cmath>
#include <numbers>

#include "host/audio/converter_level.h"

namespace host::audio::tone {
namespace {

constexpr double PluckPosition = 0.2;
constexpr double FundamentalDecaySeconds = 1.6;
constexpr double DecayExponent = 0.8;  // partial h decays in FundamentalDecaySeconds / h^0.8

double PartialAmplitude(int h) {
  return std::abs(std::sin(h * std::numbers::pi * PluckPosition)) / h;
}

}  // namespace

ToneInput::ToneInput(double hz) : hz_(hz) {
  double sum = 0.0;
  for (int h = 1; h <= Partials; ++h) {
    amplitude_[h] = PartialAmplitude(h);
    decay_per_second_[h] = std::pow(h, DecayExponent) / FundamentalDecaySeconds;
    sum += amplitude_[h];
  }
  partial_scale_ = PluckPeakLevel / sum;
}

board::CardInput ToneInput::Jack() {
  board::CardInput jack;
  jack.restart =
      +[](void* tone, board::Ticks at) { return static_cast<ToneInput*>(tone)->Restart(at); };
  jack.sample_at = +[](void* tone, board::Ticks at) {
    return static_cast<const ToneInput*>(tone)->SampleAt(at);
  };
  jack.context = this;
  return jack;
}

bool ToneInput::Restart(board::Ticks at) {
  reset_at_ = at;
  return true;
}

double ToneInput::LevelAt(double seconds) const {
  if (seconds < QuietAfterResetSeconds) return 0.0;
  double since_pluck = std::fmod(seconds - QuietAfterResetSeconds, PluckIntervalSeconds);
  double level = 0.0;
  for (int h = 1; h <= Partials && h * hz_ < HighestHz * 4; ++h) {
    level += amplitude_[h] * std::exp(-since_pluck * decay_per_second_[h]) *
             std::sin(2.0 * std::numbers::pi * h * hz_ * since_pluck);
  }
  return level * partial_scale_;
}

uint8_t ToneInput::SampleAt(board::Ticks at) const {
  board::Ticks since = at - reset_at_;
  return ConverterByte(LevelAt(board::SecondsFromTicks(since)));
}

}  // namespace host::audio::tone
