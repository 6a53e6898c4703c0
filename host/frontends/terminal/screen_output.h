// What curses sends to the terminal, written only as the terminal takes it. Curses writes to a
// descriptor of its own: the terminal while curses reads and sets its modes, a memory file while
// it draws. What it drew is then written to a non-blocking descriptor of the terminal, and the
// rest kept until the terminal takes more, so a terminal that takes no output (Scroll Lock, a
// reader that does not read) holds back the picture, never the tuner. Knows nothing of what is
// drawn; runs on the machine's thread.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

namespace host::frontends::terminal::screen_output {

using Clock = std::chrono::steady_clock;

// Gets the descriptors ready, standard output being a terminal; false with a one-line reason.
bool Open(std::string& error);
// Lets every descriptor go; what is still unwritten is dropped.
void Close();

// The stream curses is given as its output (newterm): a descriptor of the terminal.
std::FILE* CursesFile();

// Runs `draw`, curses calls that write, with what curses writes taken to be sent.
void Capture(void (*draw)());

// Whether something taken is still to be written.
bool Pending();
// Writes what the terminal takes now; false when the terminal has gone (a hang-up, an output
// closed), whose errno Gone says.
bool Send();
int Gone();

// The terminal's descriptor the writes go to (non-blocking where it could be opened so), for
// a poll and for the handler-side restore.
int Fd();

// Drops what the terminal has not taken yet, ours and what the terminal itself still holds: a
// picture that is being left is not worth waiting for.
void DropUnsent();

// Takes out what is pending, unsent.
std::string TakeQueued();

// Adds `bytes` after what is pending; Send writes them.
void Append(const std::string& bytes);

// Writes `bytes` after what is pending, waiting for the terminal until `deadline` at most;
// true when everything went out.
bool SendBy(const std::string& bytes, Clock::time_point deadline);

}  // namespace host::frontends::terminal::screen_output
