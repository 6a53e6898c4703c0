// Keeps the sound libraries' chatter off the tuner's screen while devices are probed or
// opened: standard error itself points at /dev/null, for libpulse (whose log has no public
// switch) and for whatever it or a plugin starts meanwhile. ALSA's and JACK's message handlers
// are replaced for the whole run where their libraries are loaded (alsa_library.cpp,
// jack_library.cpp), since a stream's thread may report at any time.
#pragma once

namespace host::audio {

// Standard error goes to /dev/null while any of these lives, on any thread.
class QuietStderr {
 public:
  QuietStderr();
  ~QuietStderr();
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;
};

// Standard error back for good, whatever a thread stuck in a library still holds: at exit,
// for the line that says what went wrong.
void RestoreStderr();

}  // namespace host::audio
