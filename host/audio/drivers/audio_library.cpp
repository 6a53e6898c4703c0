#include "host/audio/drivers/audio_library.h"

#include <dlfcn.h>

namespace host::audio {

bool LoadAudioLibrary(const char* soname, std::span<const LibraryFunction> functions) {
  // RTLD_LOCAL: the library's names stay its own; a plugin that loads it again (ALSA's pulse
  // or jack plugin) gets this same copy.
  void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return false;
  for (const LibraryFunction& function : functions) {
    *function.pointer = dlsym(library, function.name);
    if (*function.pointer != nullptr) continue;
    for (const LibraryFunction& resolved : functions) *resolved.pointer = nullptr;
    dlclose(library);
    return false;
  }
  return true;  // kept for the rest of the process: its threads may outlive any stream
}

}  // namespace host::audio
