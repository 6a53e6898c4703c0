#include "runtime/runtime_error.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "board/machine.h"

namespace runtime {
namespace {

// A run-time error's line: a path, a number and a function name.
constexpr size_t RuntimeErrorLineBytes = 512;

const char* BaseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash == nullptr ? path : slash + 1;
}

// The line is made without allocating, so that it can be said when the heap is gone.
void FormatRuntimeError(char* line, size_t size, int code, CallSite where) {
  std::snprintf(line, size, "Runtime error %d at %s:%u (%s)", code, BaseName(where.file_name()),
                static_cast<unsigned>(where.line()), where.function_name());
}

}  // namespace

void RuntimeError(int code, CallSite where) {
  char line[RuntimeErrorLineBytes];
  FormatRuntimeError(line, sizeof line, code, where);
  try {
    board::Halt(code, line);
  } catch (const std::bad_alloc&) {
    board::Halt(code);  // no room for the line: the exit code still says it
  }
}

void RuntimeErrorBeforeStart(int code, CallSite where) {
  char line[RuntimeErrorLineBytes + 1];
  FormatRuntimeError(line, sizeof line - 1, code, where);
  size_t length = std::strlen(line);
  line[length++] = '\n';
  [[maybe_unused]] ssize_t ignored = write(STDERR_FILENO, line, length);
  std::exit(code);
}

void RunCatchingHeapOverflow(void (*program)()) {
  try {
    program();
  } catch (const std::bad_alloc&) {
    RuntimeError(HeapOverflowError);
  }
}

}  // namespace runtime
