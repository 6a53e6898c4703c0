#include "tuning/shown_value.h"

#include "platform/console.h"
#include "platform/number_format.h"

namespace tuning {

std::string FormatShownValue(long double hz) {
  return platform::FormatFixed(hz, ShownValueWidth, ShownValueDecimals);
}

void WriteShownValue(long double hz) {
  platform::WriteFixed(hz, ShownValueWidth, ShownValueDecimals);
}

}  // namespace tuning
