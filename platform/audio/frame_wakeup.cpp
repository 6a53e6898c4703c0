#include "platform/audio/frame_wakeup.h"

#include <sys/eventfd.h>
#include <unistd.h>

namespace platform::audio {

bool FrameWakeup::Open() {
  if (fd_ < 0) fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  return fd_ >= 0;
}

void FrameWakeup::Drain() {
  uint64_t count = 0;
  if (fd_ >= 0) (void)!read(fd_, &count, sizeof count);
}

void FrameWakeup::Signal() {
  // A full counter (it never is: the waiter drains) or a closed descriptor loses nothing the
  // waiter's own timeout would not find.
  const uint64_t one = 1;
  if (fd_ >= 0) (void)!write(fd_, &one, sizeof one);
}

}  // namespace platform::audio
