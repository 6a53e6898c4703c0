// The fatal run-time error path: "Runtime error N at <where>", the terminal restored first,
// and the process (or, under a test harness, the machine) ends with exit code N.
// Codes follow the classic run-time library: 203 is a heap overflow.
#pragma once

#include <source_location>

namespace runtime {

constexpr int HeapOverflowError = 203;

[[noreturn]] void RuntimeError(int code,
                               std::source_location where = std::source_location::current());

}  // namespace runtime
