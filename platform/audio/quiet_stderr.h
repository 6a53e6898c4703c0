// Keeps the sound libraries' chatter off the tuner's screen. ALSA's and JACK's message
// handlers are replaced for the whole run, since a stream's thread may report at any time;
// while devices are probed or opened, standard error itself points at /dev/null, for libpulse
// (whose log has no public switch) and for whatever it or a plugin starts meanwhile.
#pragma once

namespace platform::audio {

// ALSA and JACK say nothing from here on; safe to call more than once.
void SilenceSoundLibraries();

// Standard error goes to /dev/null for the lifetime of this object (main thread only).
class QuietStderr {
 public:
  QuietStderr();
  ~QuietStderr();
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_fd_ = -1;
};

}  // namespace platform::audio
