#include "platform/audio/quiet_stderr.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <jack/jack.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace platform::audio {
namespace {

void IgnoreAlsa(const char*, int, const char*, int, const char*, ...) {}
void IgnoreJack(const char*) {}

}  // namespace

void SilenceSoundLibraries() {
  static bool silenced = false;
  if (silenced) return;
  silenced = true;
  snd_lib_error_set_handler(IgnoreAlsa);
  // JACK speaks only through ALSA's jack plugin here (the JACK API itself is never opened);
  // the plugin shares this process's libjack, which RtAudio links anyway.
  jack_set_error_function(IgnoreJack);
  jack_set_info_function(IgnoreJack);
}

QuietStderr::QuietStderr() {
  std::fflush(stderr);
  std::cerr.flush();
  int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null_fd < 0) return;
  saved_fd_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  if (saved_fd_ >= 0) dup2(null_fd, STDERR_FILENO);
  close(null_fd);
}

QuietStderr::~QuietStderr() {
  if (saved_fd_ < 0) return;
  std::fflush(stderr);
  std::cerr.flush();
  dup2(saved_fd_, STDERR_FILENO);
  close(saved_fd_);
}

}  // namespace platform::audio
