#include "host/audio/drivers/quiet_stderr.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <mutex>

namespace host::audio {
namespace {

// Quiet spells overlap (workers probe side by side): the first one saves standard error, the
// last one puts it back. One stuck in a library keeps it quiet until RestoreStderr.
std::mutex QuietLock;
int Holders = 0;
int SavedFd = -1;
bool Restored = false;

}  // namespace

QuietStderr::QuietStderr() {
  std::lock_guard<std::mutex> hold(QuietLock);
  if (Restored) return;
  if (Holders++ > 0) return;
  std::fflush(stderr);
  std::cerr.flush();
  int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null_fd < 0) return;
  SavedFd = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  if (SavedFd >= 0) dup2(null_fd, STDERR_FILENO);
  close(null_fd);
}

QuietStderr::~QuietStderr() {
  std::lock_guard<std::mutex> hold(QuietLock);
  if (Restored || --Holders > 0) return;
  if (SavedFd < 0) return;
  std::fflush(stderr);
  std::cerr.flush();
  dup2(SavedFd, STDERR_FILENO);
  close(SavedFd);
  SavedFd = -1;
}

void RestoreStderr() {
  std::lock_guard<std::mutex> hold(QuietLock);
  Restored = true;
  if (SavedFd < 0) return;
  std::fflush(stderr);
  dup2(SavedFd, STDERR_FILENO);
  close(SavedFd);
  SavedFd = -1;
}

}  // namespace host::audio
