// What Debian's emscripten (3.1.6, its libc++ of LLVM 13) lacks of C++20 that the program
// uses, filled in for the web build alone and included before every source of it: std::bit_cast,
// which the compiler itself provides as a builtin. Nothing here changes what a program means.
#pragma once

#include <bit>
#include <type_traits>

#if !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From>
requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> &&
         is_trivially_copyable_v<From>) constexpr To bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif
