// An audio system's library loaded by name the first time its driver is used, never linked:
// on a machine without it that driver is not installed, and the rest of the tuner works. A
// driver keeps the functions it calls as pointers of the libraries' own names in its own
// namespace (so its calls read as the library's), listed once in its table (an X-macro);
// this loads one library and resolves a table. Runs on whichever thread first asks.
#pragma once

#include <span>

namespace host::audio {

// A driver's reason when its library is not there, as a JACK driver with no jackd says it.
constexpr const char* LibraryMissing = "not installed";
// A driver's reason when its library is there and no server of it runs.
constexpr const char* NoServerRunning = "no server running";

struct LibraryFunction {
  const char* name;
  void** pointer;  // where the function's address goes
};

// Loads `soname` and resolves every function of `functions`; false, with nothing of the
// library kept, when it is not there or lacks one of them.
bool LoadAudioLibrary(const char* soname, std::span<const LibraryFunction> functions);

}  // namespace host::audio

// A table's entry for each function: its pointer declared, defined, and named for loading.
#define QUORV_DECLARE_LIBRARY_FUNCTION(name) extern decltype(&::name) name;
#define QUORV_DEFINE_LIBRARY_FUNCTION(name) decltype(&::name) name = nullptr;
#define QUORV_LIBRARY_FUNCTION_ENTRY(name) \
  ::host::audio::LibraryFunction{#name, reinterpret_cast<void**>(&name)},
