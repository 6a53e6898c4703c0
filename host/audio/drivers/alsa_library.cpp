#include "host/audio/drivers/alsa_library.h"

namespace host::audio::alsa {
namespace {

void Ignore(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

QUORV_ALSA_FUNCTIONS(QUORV_DEFINE_LIBRARY_FUNCTION)

bool LibraryLoaded() {
  static const bool loaded = [] {
    const LibraryFunction functions[] = {QUORV_ALSA_FUNCTIONS(QUORV_LIBRARY_FUNCTION_ENTRY)};
    if (!LoadAudioLibrary(LibraryName, functions)) return false;
    // alsa-lib's words go nowhere: what went wrong reaches the user as a reason.
    snd_lib_error_set_handler(Ignore);
    return true;
  }();
  return loaded;
}

}  // namespace host::audio::alsa
