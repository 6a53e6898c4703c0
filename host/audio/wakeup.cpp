#include "host/audio/wakeup.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace host::audio {

int OpenWakeup() {
  return eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

void Wake(int fd) {
  const uint64_t one = 1;
  if (fd >= 0) (void)!write(fd, &one, sizeof one);
}

void DrainWakeups(int fd) {
  uint64_t count = 0;
  if (fd >= 0) (void)!read(fd, &count, sizeof count);
}

}  // namespace host::audio
