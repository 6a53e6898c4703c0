/*
 * Runs whole captures on a virtual machine: the timer handler fills RealPart in the background
 * while the main flow only watches SampleIndex and prints marks. Both sides meet in global state.
 * PowerOn must come first because it allocates the buffers, and CapturedBytes reads what the last
 * Capture left.
 */
#include "card_fixture.h"

#include "board/machine.h"
#include "board/wiring.h"
#include "runtime/console.h"
#include "soundcard/sampler.h"
#include "spectrum/buffers.h"
#include "state/program_state.h"

namespace card_fixture {
namespace {

constexpr int ProgressRow = 14;
constexpr int SamplesPerColumn = 120;
constexpr int FirstColumn = 5;
constexpr char Mark = '\xDB';

}  // namespace

void PowerOn(const board::CardInput& input, bool fitted) {
  board::wiring::SoundCardFitting fitting;
  fitting.fitted = fitted;
  fitting.input = input;
  board::PowerOnMachine(fitting);
  // The buffers outlive a power-on, so they are allocated once and shared by later tests.
  if (spectrum::RealPart == nullptr) spectrum::InitSpectrum();
  state::BasePort = 0x220;
}

std::vector<int32_t> Capture() {
  for (int32_t i = 0; i < spectrum::SampleCount; ++i) spectrum::RealPart[i] = 0.0f;
  state::ChainCountdown = 1;
  state::SampleIndex = 0;
  soundcard::StartSampling(soundcard::SampleRate, soundcard::TimerHandler);
  std::vector<int32_t> seen;
  int32_t index;
  do {
    index = state::SampleIndex;
    seen.push_back(index);
    // Index 8191 gives 8191 / 120 + 5 = column 73, so the marks stay within the 80-column row.
    runtime::GotoXY(index / SamplesPerColumn + FirstColumn, ProgressRow);
    runtime::WriteChar(Mark);
  } while (state::SampleIndex < spectrum::SampleCount);
  seen.push_back(state::SampleIndex);
  return seen;
}

std::vector<uint8_t> CapturedBytes() {
  std::vector<uint8_t> bytes(spectrum::SampleCount);
  for (int32_t i = 0; i < spectrum::SampleCount; ++i)
    bytes[i] = static_cast<uint8_t>(spectrum::RealPart[i]);
  return bytes;
}

}  // namespace card_fixture
