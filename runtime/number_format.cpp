#include "runtime/number_format.h"

#include <cstdio>

namespace runtime {

std::string FormatFixed(long double value, int width, int decimals) {
  // glibc's printf converts the exact binary value, so the rounding is the true nearest.
  char text[128];
  int n = std::snprintf(text, sizeof text, "%*.*Lf", width, decimals, value);
  if (n < 0) return {};
  return std::string(text, static_cast<size_t>(n) < sizeof text ? n : sizeof text - 1);
}

}  // namespace runtime
