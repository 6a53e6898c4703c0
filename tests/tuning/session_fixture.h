// Whole tuning sessions on the headless machine in the fast clock: the card fitted with a
// chosen input (a tone, a test signal, or none), keys scripted at machine times, and the
// screens the program settled on kept for reading afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/devices/card_input.h"
#include "tests/support/test_frontend.h"

namespace session_fixture {

// A test signal at the card's input: a byte as a function of seconds since the card's reset.
using Signal = uint8_t (*)(double seconds);

// Fits the card at `port` (no card when `fitted` is false) and boots the headless machine
// keeping every settled screen.
void BootWithTone(double hz, uint16_t port = 0x220);
// The tone at `hz`, its signal path breaking once, at the first capture's conversion into
// slot `sample_index` (as a live device that lost audio breaks it): the DSP then stops
// answering until its next reset. Resets() counts the card's resets.
void BootWithToneBreakingAt(double hz, int32_t sample_index);
int Resets();
void BootWithSignal(Signal signal, uint16_t port = 0x220);
void BootWithoutCard();
// An audio file from the tests' data folder at the card's input.
void BootWithFile(const std::string& name, uint16_t port = 0x220);

// The whole program from the splash: `keys` are typed one every 100 ms from 100 ms on (the
// first one leaves the splash), then the run ends at `limit_s` of machine time at the latest.
test_frontend::Outcome RunProgram(const std::string& keys, double limit_s = 30.0);
// TuneString(n) alone, after start-up, with NoiseLevel set as given.
test_frontend::Outcome RunSession(uint8_t n, int noise_level, double limit_s = 30.0);

board::Ticks Seconds(double s);

// The settled screens whose row `row` contains `text`.
std::vector<test_frontend::Snapshot> ScreensShowing(int row, const std::string& text);

// Every settled screen, in order.
const std::vector<test_frontend::Snapshot>& Screens();

}  // namespace session_fixture
