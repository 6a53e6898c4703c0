// A machine with the card fitted at 220h and an input of the test's choosing, the sample
// buffers allocated, and the capture driven as the tuning session drives it.
#pragma once

#include <cstdint>
#include <vector>

#include "board/clock.h"
#include "board/devices/card_input.h"

namespace card_fixture {

// Fits the card with `input` (no card when `fitted` is false) and powers the machine on.
void PowerOn(const board::CardInput& input, bool fitted = true);

// ChainCountdown 1, SampleIndex 0, StartSampling, then a progress loop of console calls until
// SampleIndex reads 8192. Returns every value the loop read.
std::vector<int32_t> Capture();

// The capture in RealPart as bytes.
std::vector<uint8_t> CapturedBytes();

}  // namespace card_fixture
