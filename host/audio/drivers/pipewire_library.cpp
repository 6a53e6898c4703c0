#include "host/audio/drivers/pipewire_library.h"

namespace host::audio::pipewire {

QUORV_PIPEWIRE_FUNCTIONS(QUORV_DEFINE_LIBRARY_FUNCTION)

bool LibraryLoaded() {
  static const bool loaded = [] {
    const LibraryFunction functions[] = {QUORV_PIPEWIRE_FUNCTIONS(QUORV_LIBRARY_FUNCTION_ENTRY)};
    return LoadAudioLibrary(LibraryName, functions);
  }();
  return loaded;
}

}  // namespace host::audio::pipewire
