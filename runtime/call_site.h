// The place in the program that called a function: its file, line and function, taken by a
// default argument (`CallSite where = CallSite::current()`). The compiler's own built-ins, which
// g++ and clang both have (clang long before its library's std::source_location), and which
// name the function alone, as a run-time error's line does: g++'s std::source_location gives
// the whole C++ signature.
#pragma once

#include <cstdint>

namespace runtime {

// std::source_location's interface on __builtin_FILE, __builtin_LINE and __builtin_FUNCTION.
// current() is constexpr, not consteval: a consteval one would take its built-ins' place from
// its own default argument, not from the call the default argument stands in for. The
// function is named without its signature (g++'s std::source_location gives the signature).
class BuiltinCallSite {
 public:
  static constexpr BuiltinCallSite current(const char* file = __builtin_FILE(),
                                           std::uint_least32_t line = __builtin_LINE(),
                                           const char* function = __builtin_FUNCTION()) noexcept {
    BuiltinCallSite site;
    site.file_ = file;
    site.line_ = line;
    site.function_ = function;
    return site;
  }

  constexpr const char* file_name() const noexcept { return file_; }
  constexpr std::uint_least32_t line() const noexcept { return line_; }
  constexpr const char* function_name() const noexcept { return function_; }

 private:
  const char* file_ = "";
  std::uint_least32_t line_ = 0;
  const char* function_ = "";
};

using CallSite = BuiltinCallSite;

}  // namespace runtime
