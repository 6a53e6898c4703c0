#include "session_fixture.h"

#include <gtest/gtest.h>

#include <optional>

#include "board/machine.h"
#include "board/wiring.h"
#include "host/audio/file_input.h"
#include "host/audio/tone_input.h"
#include "runtime/console.h"
#include "shell/program.h"
#include "spectrum/buffers.h"
#include "state/program_state.h"
#include "tuning/session/tuning_session.h"

namespace session_fixture {
namespace {

Signal CurrentSignal = nullptr;
board::Ticks ResetAt = 0;
uint8_t SessionString = 1;
int SessionNoise = 10;

bool SignalRestart(board::Ticks at) {
  ResetAt = at;
  return true;
}

uint8_t SignalSample(board::Ticks at) {
  return CurrentSignal(static_cast<double>(at - ResetAt) / board::TimerClockHz);
}

// The sources a test boots with, each living until the next boot replaces it.
std::optional<host::audio::tone::ToneInput> Tone;
host::audio::file::FileInput File;

void Boot(bool fitted, uint16_t port, const board::CardInput& input) {
  board::wiring::SoundCardFitting fitting;
  fitting.fitted = fitted;
  fitting.base_port = port;
  fitting.input = input;
  test_frontend::Boot(fitting);
  test_frontend::RecordSettles(true);
}

}  // namespace

board::Ticks Seconds(double s) {
  return static_cast<board::Ticks>(s * board::TimerClockHz);
}

void BootWithTone(double hz, uint16_t port) {
  Tone.emplace(hz);
  Boot(true, port, Tone->Jack());
}

namespace {

int32_t BreakAtSample = 0;
bool Broken = false;
int ResetCount = 0;

bool CountedRestart(void* tone, board::Ticks at) {
  ++ResetCount;
  return static_cast<host::audio::tone::ToneInput*>(tone)->Restart(at);
}

// Only the capture fills slots beyond the first: the wait for a pluck leaves SampleIndex at 0.
bool BreaksOnce(board::Ticks) {
  if (Broken || state::SampleIndex < BreakAtSample || state::SampleIndex == 0) return false;
  Broken = true;
  return true;
}

}  // namespace

void BootWithToneBreakingAt(double hz, int32_t sample_index) {
  Tone.emplace(hz);
  BreakAtSample = sample_index;
  Broken = false;
  ResetCount = 0;
  board::CardInput jack = Tone->Jack();
  jack.restart = CountedRestart;
  jack.broke_at = BreaksOnce;
  Boot(true, 0x220, jack);
}

int Resets() {
  return ResetCount;
}

void BootWithSignal(Signal signal, uint16_t port) {
  CurrentSignal = signal;
  Boot(true, port, {SignalRestart, SignalSample});
}

void BootWithFile(const std::string& name, uint16_t port) {
  std::string error;
  if (!File.Open(std::string(QUORV_TEST_DATA_DIR) + "/" + name, error)) ADD_FAILURE() << error;
  Boot(true, port, File.Jack());
}

void BootWithoutCard() {
  Boot(false, 0x220, {});
}

test_frontend::Outcome RunProgram(const std::string& keys, double limit_s) {
  board::Ticks at = 0;
  for (char key : keys) test_frontend::ScriptText(at += Seconds(0.1), std::string(1, key));
  test_frontend::HaltAt(Seconds(limit_s));
  return test_frontend::Run([] { shell::ProgramMain(); });
}

test_frontend::Outcome RunSession(uint8_t n, int noise_level, double limit_s) {
  SessionString = n;
  SessionNoise = noise_level;
  test_frontend::HaltAt(Seconds(limit_s));
  return test_frontend::Run([] {
    runtime::StartConsole();
    if (spectrum::RealPart == nullptr) spectrum::InitSpectrum();
    state::BasePort = 0x220;
    state::NoiseLevel = static_cast<uint8_t>(SessionNoise);
    tuning::TuneString(SessionString);
    board::Halt(0, "session returned");
  });
}

std::vector<test_frontend::Snapshot> ScreensShowing(int row, const std::string& text) {
  std::vector<test_frontend::Snapshot> found;
  for (const test_frontend::Snapshot& shot : test_frontend::Snapshots())
    if (shot.RowText(row).find(text) != std::string::npos) found.push_back(shot);
  return found;
}

const std::vector<test_frontend::Snapshot>& Screens() {
  return test_frontend::Snapshots();
}

}  // namespace session_fixture
