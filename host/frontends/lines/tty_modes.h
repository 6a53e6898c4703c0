// The modes of the terminal on standard input for a front end that reads a person's keys but
// draws nothing: raw (each byte at once; Ctrl-C, Ctrl-Z and Ctrl-S arrive as keys), no echo.
// Output stays as the terminal had it, so a line feed still begins a new line. Leaves out the
// signals (signal_pipe restores these same modes from a crash handler).
#pragma once

#include <string>

namespace host::frontends::lines::tty_modes {

// Saves the modes of this moment and goes raw; false, with a one-line reason, when the modes
// cannot be had.
bool Enter(std::string& error);

// The saved modes back. Safe to call more than once, and before Enter.
void Leave();

// Raw again, after a stop gave the terminal back.
void Reenter();

}  // namespace host::frontends::lines::tty_modes
