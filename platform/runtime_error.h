// The fatal run-time error path: "Runtime error N at <where>", the terminal restored first,
// and the process (or, under a test harness, the machine) ends with exit code N.
// Codes follow the classic run-time library: 203 heap overflow, 215 arithmetic overflow.
#pragma once

#include <cstddef>
#include <source_location>

namespace platform {

constexpr int HeapOverflowError = 203;
constexpr int ArithmeticOverflowError = 215;

[[noreturn]] void RuntimeError(int code,
                               std::source_location where = std::source_location::current());

// The same error before any machine runs (memory ran out while the host got ready): the line
// on stderr, and the process ends with `code`. Allocates nothing, so it works with no heap.
[[noreturn]] void RuntimeErrorBeforeStart(
    int code, std::source_location where = std::source_location::current());

// The line of the run-time error, without allocating; cut to `size` - 1 characters.
void FormatRuntimeError(char* line, size_t size, int code, std::source_location where);

}  // namespace platform
