// Decimal formatting of fixed-point numbers as the console writes them: right-aligned in a
// field, leading blanks, a fixed number of decimals, rounded to nearest on the exact binary
// value (an exact tie goes to even). Pure: no screen, no state.
#pragma once

#include <string>

namespace runtime {

std::string FormatFixed(long double value, int width, int decimals);

}  // namespace runtime
