#include "tuning/shown_value.h"

#include "runtime/console.h"
#include "runtime/number_format.h"

namespace tuning {

std::string FormatShownValue(long double hz) {
  return runtime::FormatFixed(hz, ShownValueWidth, ShownValueDecimals);
}

void WriteShownValue(long double hz) {
  runtime::WriteFixed(hz, ShownValueWidth, ShownValueDecimals);
}

}  // namespace tuning
