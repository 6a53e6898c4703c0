// How a verdict's value in Hz appears on screen: one decimal, rounded to the nearest tenth,
// right-aligned in five characters with leading blanks (" 82.4", "  0.5", "110.0").
// The sign is no part of it; the session writes "(-" or "(+" before it.
#pragma once

#include <string>

namespace tuning {

constexpr int ShownValueWidth = 5;
constexpr int ShownValueDecimals = 1;

// The text the console's fixed-point write puts on screen for the value.
std::string FormatShownValue(long double hz);

// Writes the value at the cursor with the console's fixed-point write.
void WriteShownValue(long double hz);

}  // namespace tuning
