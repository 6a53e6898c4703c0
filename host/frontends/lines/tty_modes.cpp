#include "host/frontends/lines/tty_modes.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host::frontends::lines::tty_modes {
namespace {

struct termios Saved;
bool HaveSaved = false;
bool Raw = false;

bool GoRaw() {
  struct termios raw = Saved;
  // The key decoder makes sense of every byte: no line editing, no signals from the keyboard,
  // no flow control, no translation of Return.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | BRKINT | PARMRK | ISTRIP | ICRNL | INLCR | IGNCR);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // Even a refused change may have been made in part: Leave puts the saved modes back anyway.
  Raw = true;
  return tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
}

}  // namespace

bool Enter(std::string& error) {
  if (tcgetattr(STDIN_FILENO, &Saved) != 0) {
    error = std::string("cannot read the terminal's modes: ") + std::strerror(errno);
    return false;
  }
  HaveSaved = true;
  if (!GoRaw()) {
    Leave();
    error = std::string("cannot set the terminal's modes: ") + std::strerror(errno);
    return false;
  }
  return true;
}

void Leave() {
  if (!Raw) return;
  tcsetattr(STDIN_FILENO, TCSANOW, &Saved);
  Raw = false;
}

void Reenter() {
  if (HaveSaved) GoRaw();
}

}  // namespace host::frontends::lines::tty_modes
