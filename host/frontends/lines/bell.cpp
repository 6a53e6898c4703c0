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

void RingOnce() {
  // A bell that cannot ring is no reason to stop tuning.
  [[maybe_unused]] ssize_t ignored = write(Fd, &Bel, 1);
}

}  // namespace

bool Open(std::string& error) {
  Fd = open(ControllingTerminal, O_WRONLY | O_NOCTTY | O_CLOEXEC);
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
  for (; Waiting > 0; --Waiting) RingOnce();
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
  RingOnce();
  --Waiting;
  NextRing = now + RingGap;
}

std::optional<Clock::time_point> Deadline() {
  if (Waiting == 0) return std::nullopt;
  return NextRing;
}

}  // namespace host::frontends::lines::bell
