// The one init/restore pair for the user's terminal: curses in raw mode on the alternate
// screen, the signal handlers, and the safety nets (atexit, std::terminate, crash signals)
// that send every way out through the restore. Knows nothing of the machine or of what is
// drawn.
#pragma once

#include <string>

namespace platform::terminal::session {

// Fails, with a one-line reason and the terminal untouched, when standard input or output is
// not a terminal or curses cannot drive it.
bool Open(std::string& error);

// Normal screen, cursor shown, colours and modes reset, signal dispositions put back. Safe to
// call more than once; never from a signal handler.
void Restore();

bool IsOpen();

// Gives the terminal back for a while (the process is being stopped), and takes it again: the
// program's modes, and everything sent anew at the next refresh.
void Suspend();
void Resume();

}  // namespace platform::terminal::session
