#include "runtime/runtime_error.h"

#include <string>

#include "platform/machine.h"

namespace runtime {
namespace {

std::string BaseName(const char* path) {
  std::string p = path;
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

}  // namespace

void RuntimeError(int code, std::source_location where) {
  platform::Halt(code, "Runtime error " + std::to_string(code) + " at " +
                           BaseName(where.file_name()) + ":" + std::to_string(where.line()) + " (" +
                           where.function_name() + ")");
}

}  // namespace runtime
