// The tuning session for one string: listen for a pluck, capture, analyse, show the verdict,
// and measure again until the string is in tune or a key ends the wait.
#pragma once

#include <cstdint>

namespace tuning {

// n is the string number, 1 = E6 .. 6 = E1. Returns to the main menu when the session ends.
void TuneString(uint8_t n);

}  // namespace tuning
