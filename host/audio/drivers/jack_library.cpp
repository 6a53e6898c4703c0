#include "host/audio/drivers/jack_library.h"

namespace host::audio::jack {
namespace {

void Ignore(const char*) {}

}  // namespace

QUORV_JACK_FUNCTIONS(QUORV_DEFINE_LIBRARY_FUNCTION)

bool LibraryLoaded() {
  static const bool loaded = [] {
    const LibraryFunction functions[] = {QUORV_JACK_FUNCTIONS(QUORV_LIBRARY_FUNCTION_ENTRY)};
    if (!LoadAudioLibrary(LibraryName, functions)) return false;
    // libjack's words go nowhere, the JACK driver's and ALSA's jack plugin's alike (they
    // share this process's libjack): what went wrong reaches the user as a reason.
    jack_set_error_function(Ignore);
    jack_set_info_function(Ignore);
    return true;
  }();
  return loaded;
}

}  // namespace host::audio::jack
