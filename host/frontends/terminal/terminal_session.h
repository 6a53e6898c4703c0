// The one init/restore pair for the user's terminal: curses in raw mode on the alternate
// screen, its output written as the terminal takes it (screen_output), the signal handlers,
// and the safety nets (atexit, std::terminate, crash signals) that send every way out through
// the restore. Knows nothing of the machine or of what is drawn.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace host::frontends::terminal::session {

// Fails, with a one-line reason and the terminal untouched, when standard input or output is
// not a terminal or curses cannot drive it; throws std::bad_alloc when curses cannot start for
// lack of memory. The size is the terminal's own, whatever LINES and COLUMNS say.
bool Open(std::string& error);

// The terminal's quit character (VQUIT, Ctrl-\ unless set otherwise) as it was before raw
// mode made it a byte like any other; empty when the terminal has none.
std::optional<uint8_t> QuitCharacter();

// Whether the locale lets curses send Unicode (a UTF-8 one, C.UTF-8 where the user's is not);
// where not, Open has said so on stderr.
bool Utf8Locale();

// Normal screen, the terminal's own title, cursor shown, colours and modes reset, signal
// dispositions put back; a terminal that does not take the bytes for it gets a fraction of a
// second, and the modes are put back whatever it takes. Safe to call more than once; never from a
// signal handler. From the background it leaves the terminal as it is: another job owns it, and a
// mode change would stop the process.
void Restore();

// Gives the terminal back for a while (the process is being stopped), its own title with it,
// and takes it again: the program's modes, and everything sent anew at the next refresh.
void Suspend();
void Resume();

}  // namespace host::frontends::terminal::session
