#include "host/frontends/terminal/terminal_session.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <strings.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "host/frontends/shared/key_input.h"
#include "host/frontends/shared/safety_nets.h"
#include "host/frontends/shared/signal_pipe.h"
#include "host/frontends/terminal/screen_output.h"
#include "host/frontends/terminal/window_title.h"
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
bool Utf8 = true;
bool Utf8Missed = false;  // said once a process
struct termios ShellModes;
bool HaveShellModes = false;

// How long the terminal gets to take the bytes that give it back, once before what it still
// holds of the picture is dropped and once after: a fatal signal ends the process within a
// second, whatever the terminal takes.
constexpr auto RestoreWait = std::chrono::milliseconds(150);

// Curses' own way out (`leave`), its bytes written as the terminal takes them. A picture the
// terminal has not taken yet is not worth waiting for: ours is dropped at once, and what the
// terminal still holds of it once it takes nothing for a while. The modes are put back here,
// at once: curses set them on the memory file its output went to, and would have waited for
// the output to drain (TCSADRAIN), which a terminal that does not read never does.
void LeaveScreen(void (*leave)()) {
  screen_output::DropUnsent();
  screen_output::Capture(leave);
  std::string bytes = screen_output::TakeQueued();
  if (!screen_output::SendBy(bytes, screen_output::Clock::now() + RestoreWait)) {
    screen_output::DropUnsent();
    // A terminal that takes nothing still (its output stopped) gets them no more: nothing
    // that follows waits for them.
    if (!screen_output::SendBy(bytes, screen_output::Clock::now() + RestoreWait))
      screen_output::TakeQueued();
  }
  if (HaveShellModes) tcsetattr(STDOUT_FILENO, TCSANOW, &ShellModes);
}

// False where not even the fallback exists: curses then has no way to send those glyphs.
bool UseUtf8WhereTheLocaleIsNot() {
  if (std::setlocale(LC_ALL, "") != nullptr && IsUtf8Codeset(nl_langinfo(CODESET))) return true;
  return std::setlocale(LC_CTYPE, FallbackUtf8Locale) != nullptr &&
         IsUtf8Codeset(nl_langinfo(CODESET));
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
  Utf8 = UseUtf8WhereTheLocaleIsNot();
  if (!Utf8 && !Utf8Missed) {
    // Before the screen is taken, so that it stays on the terminal after the tuner ends.
    Utf8Missed = true;
    std::fputs(
        "quorvantelbrix: no UTF-8 locale, not even C.UTF-8: the frames and shades are drawn "
        "with the terminal's line-drawing characters\n",
        stderr);
  }
  Quit = key_input::TerminalQuitCharacter();  // before raw mode, as the user set it
  // LINES and COLUMNS left in the environment by another terminal, or by a shell that has not
  // seen the last resize, must not override the size the terminal itself reports.
  use_env(FALSE);
  use_tioctl(TRUE);
  if (!screen_output::Open(error)) return false;
  HaveShellModes = tcgetattr(STDOUT_FILENO, &ShellModes) == 0;
  // Ours before curses starts: curses installs its own handlers only where none is set. Curses
  // sets the modes of the terminal it draws on, which a crash puts back.
  if (!signals::Install(error, STDOUT_FILENO)) {
    screen_output::Close();
    return false;
  }
  errno = 0;
  Screen = newterm(nullptr, screen_output::CursesFile(), stdin);
  if (Screen == nullptr) {
    // An allocation that failed leaves ENOMEM; a terminal type that is not in the terminfo
    // database does not.
    int cause = errno;
    int shortage = DescriptorShortage();  // before the signals' own descriptors are freed
    signals::Uninstall();
    screen_output::Close();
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
    screen_output::Close();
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
  signals::SetEmergencyRestore(EmergencyRestoreBytes(), screen_output::Fd());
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
  LeaveScreen([] {
    window_title::GiveBack();
    // Without an alternate screen the last picture would stay in the terminal's scrollback.
    if (!HasCapability(exit_ca_mode)) {
      erase();
      refresh();
    }
    endwin();
    delscreen(Screen);
  });
  Screen = nullptr;
  signals::Uninstall();
}

std::optional<uint8_t> QuitCharacter() {
  return Quit;
}

bool Utf8Locale() {
  return Utf8;
}

void Suspend() {
  if (Screen == nullptr) return;
  LeaveScreen([] {
    window_title::GiveBack();
    endwin();
  });
}

void Resume() {
  if (Screen == nullptr) return;
  // After a stop the shell may have changed the modes and drawn over the screen.
  reset_prog_mode();
  clearok(curscr, TRUE);
  screen_output::Capture([] { refresh(); });
  screen_output::Send();  // a terminal gone is noticed by the next paint
}

}  // namespace host::frontends::terminal::session
