#include "host/frontends/lines/bell.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host::frontends::lines::bell {
namespace {

constexpr const char* ControllingTerminal = "/dev/tty";
constexpr char Bel = '\a';

int Fd = -1;
int Waiting = 0;
Clock::time_point NextRing{};

// False while the terminal takes no output (Scroll Lock, a reader that does not read): the
// ring waits, and the tuner does not. A bell that cannot ring at all is no reason to stop
// tuning: it counts as rung.
bool RingOnce() {
  if (write(Fd, &Bel, 1) == 1) return true;
  return errno != EAGAIN && errno != EINTR;
}

}  // namespace

bool Open(std::string& error) {
  // Non-blocking, and an open file of its own: standard input and output keep their modes.
  Fd = open(ControllingTerminal, O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (Fd < 0) {
    error = std::string("--bell: cannot open the terminal (") + ControllingTerminal +
            "): " + std::strerror(errno);
    return false;
  }
  Waiting = 0;
  return true;
}

void Close() {
  if (Fd < 0) return;
  // What the terminal does not take now is not waited for.
  for (; Waiting > 0; --Waiting) {
    if (!RingOnce()) break;
  }
  Waiting = 0;
  close(Fd);
  Fd = -1;
}

void Ring(int times, Clock::time_point now) {
  if (Fd < 0 || times <= 0) return;
  if (Waiting == 0) NextRing = now;
  Waiting += times;
}

void RingDue(Clock::time_point now) {
  if (Waiting == 0 || now < NextRing) return;
  if (RingOnce()) --Waiting;
  NextRing = now + RingGap;
}

std::optional<Clock::time_point> Deadline() {
  if (Waiting == 0) return std::nullopt;
  return NextRing;
}

}  // namespace host::frontends::lines::bell
