// The six strings the tuner knows: the name shown on screen, the target frequency of the
// fundamental as a stored float, and the window of Hz the fundamental is searched in.
// Constant data only; the verdict on a measurement lives in verdict.h.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tuning {

struct GuitarString {
  std::string_view Name;  // two characters: the note and the string's number, 1 the highest
  float TargetHz;         // all arithmetic uses the stored float, not the decimal
  int16_t WindowLowHz;
  int16_t WindowHighHz;
};

constexpr uint8_t FirstString = 1;
constexpr uint8_t LastString = 6;
constexpr size_t StringNameLength = 2;

// Indexed by the string number n of the main menu, 1 to 6; entry 0 is no string. The targets
// are not equal-tempered pitches: each lies within 0.01 Hz of a spectrum bin. H is English B.
inline constexpr std::array<GuitarString, LastString + 1> GuitarStrings = {{
    {"", 0.0f, 0, 0},
    {"E6", 82.36f, 60, 100},
    {"A5", 109.99f, 90, 120},
    {"D4", 146.66f, 120, 160},
    {"G3", 195.87f, 160, 220},
    {"H2", 247.11f, 200, 260},
    {"E1", 329.47f, 260, 400},
}};

static_assert([] {
  for (uint8_t n = FirstString; n <= LastString; ++n) {
    if (GuitarStrings[n].Name.size() != StringNameLength) return false;
  }
  return true;
}());

}  // namespace tuning
