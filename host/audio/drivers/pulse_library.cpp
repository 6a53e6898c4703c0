#include "host/audio/drivers/pulse_library.h"

namespace host::audio::pulse {

QUORV_PULSE_FUNCTIONS(QUORV_DEFINE_LIBRARY_FUNCTION)

bool LibraryLoaded() {
  static const bool loaded = [] {
    const LibraryFunction functions[] = {QUORV_PULSE_FUNCTIONS(QUORV_LIBRARY_FUNCTION_ENTRY)};
    return LoadAudioLibrary(LibraryName, functions);
  }();
  return loaded;
}

}  // namespace host::audio::pulse
