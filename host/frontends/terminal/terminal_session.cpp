#include "host/frontends/terminal/terminal_session.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <strings.h>
#include <term.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "host/frontends/shared/key_input.h"
#include "host/frontends/shared/safety_nets.h"
#include "host/frontends/shared/signal_pipe.h"
#include "host/quoted.h"

namespace host::frontends::terminal::session {
namespace key_input = shared::key_input;
namespace signals = shared::signals;

namespace {

// A process whose locale cannot encode the box-drawing glyphs (the unconfigured "C" locale of
// a bare container or a cron job, an ISO-8859-1 one) almost always still talks to a UTF-8
// terminal, and without a UTF-8 locale curses cannot send those glyphs at all. Any codeset but
// UTF-8 is such a one, whatever the C library names the plain one (glibc "ANSI_X3.4-1968",
// musl "ASCII", macOS "US-ASCII").
constexpr const char* FallbackUtf8Locale = "C.UTF-8";

bool IsUtf8Codeset(const char* codeset) {
  return strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0;
}

// Why a terminfo entry that may well exist could not be read, which curses does not say (its
// later looks in other folders leave their own errno): no descriptor left to open it with.
// 0 when one can be had.
int DescriptorShortage() {
  int fd = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  if (fd >= 0) {
    close(fd);
    return 0;
  }
  return errno == EMFILE || errno == ENFILE ? errno : 0;
}

SCREEN* Screen = nullptr;
std::optional<uint8_t> Quit;

void UseUtf8WhereTheLocaleIsNot() {
  if (std::setlocale(LC_ALL, "") == nullptr || !IsUtf8Codeset(nl_langinfo(CODESET)))
    std::setlocale(LC_CTYPE, FallbackUtf8Locale);
}

bool HasCapability(const char* capability) {
  return capability != nullptr && capability != reinterpret_cast<const char*>(-1) &&
         *capability != '\0';
}

// A terminfo string without its padding delays ("$<5>"), which only curses' own output
// routine understands.
std::string WithoutPadding(const char* capability) {
  std::string out;
  if (!HasCapability(capability)) return out;
  for (const char* p = capability; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* close = std::strchr(p, '>');
      if (close != nullptr) {
        p = close;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

// What curses' own restore sends, prepared now for a signal handler that cannot call curses.
std::string EmergencyRestoreBytes() {
  return WithoutPadding(exit_attribute_mode) + WithoutPadding(orig_pair) +
         WithoutPadding(cursor_normal) + WithoutPadding(exit_ca_mode);
}

}  // namespace

bool Open(std::string& error) {
  if (Screen != nullptr) return true;
  if (!isatty(STDIN_FILENO)) {
    error = "standard input is not a terminal";
    return false;
  }
  if (!isatty(STDOUT_FILENO)) {
    error = "standard output is not a terminal";
    return false;
  }
  UseUtf8WhereTheLocaleIsNot();
  Quit = key_input::TerminalQuitCharacter();  // before raw mode, as the user set it
  // LINES and COLUMNS left in the environment by another terminal, or by a shell that has not
  // seen the last resize, must not override the size the terminal itself reports.
  use_env(FALSE);
  use_tioctl(TRUE);
  // Ours before curses starts: curses installs its own handlers only where none is set.
  if (!signals::Install(error)) return false;
  errno = 0;
  Screen = newterm(nullptr, stdout, stdin);
  if (Screen == nullptr) {
    // An allocation that failed leaves ENOMEM; a terminal type that is not in the terminfo
    // database does not.
    int cause = errno;
    int shortage = DescriptorShortage();  // before the signals' own descriptors are freed
    signals::Uninstall();
    if (cause == ENOMEM) throw std::bad_alloc();
    const char* name = std::getenv("TERM");
    if (name == nullptr || *name == '\0') {
      error = "the terminal type is unknown: TERM is not set";
      return false;
    }
    error = "cannot drive a terminal of type " + Quoted(name);
    // The entry may be there and not readable now: then that is the reason, not the type.
    if (shortage != 0)
      error += ": cannot open its terminfo entry: " + std::string(std::strerror(shortage));
    return false;
  }
  set_term(Screen);
  if (!HasCapability(cursor_address)) {
    endwin();  // newterm has already changed the terminal's modes
    delscreen(Screen);
    Screen = nullptr;
    signals::Uninstall();
    const char* name = std::getenv("TERM");
    error = "terminal type " + Quoted(name == nullptr ? "" : name) + " cannot place the cursor";
    return false;
  }
  // Keys arrive as the terminal sends them; the key decoder makes sense of the bytes.
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);
  // Waiting keys must not hold back a refresh: they are read only when the machine asks.
  typeahead(-1);
  leaveok(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  signals::SetEmergencyRestore(EmergencyRestoreBytes());
  shared::InstallSafetyNets(Restore);
  return true;
}

void Restore() {
  if (Screen == nullptr) return;
  if (signals::InBackground()) {
    // The terminal has the modes of the job in its foreground; curses' restore would try to
    // set ours back, and SIGTTOU would stop the process at every try. Its memory goes with
    // the process.
    Screen = nullptr;
    signals::Uninstall();
    return;
  }
  // Without an alternate screen the last picture would stay in the terminal's scrollback.
  if (!HasCapability(exit_ca_mode)) {
    erase();
    refresh();
  }
  endwin();
  delscreen(Screen);
  Screen = nullptr;
  signals::Uninstall();
  std::fflush(stdout);
}

std::optional<uint8_t> QuitCharacter() {
  return Quit;
}

void Suspend() {
  if (Screen == nullptr) return;
  endwin();
  std::fflush(stdout);
}

void Resume() {
  if (Screen == nullptr) return;
  // After a stop the shell may have changed the modes and drawn over the screen.
  reset_prog_mode();
  clearok(curscr, TRUE);
  refresh();
}

}  // namespace host::frontends::terminal::session
