// Signals the terminal front end acts on, as events its poll loop waits for: a handler only
// records the signal and writes a byte to a self-pipe. A fatal signal interrupts the call the
// program is blocked in (no SA_RESTART) and arms a one-second watchdog (SIGALRM): a loop that
// has not ended the process by then never will, and the watchdog ends it with the signal's
// status. The watchdog, a crash, or a second fatal signal while the first is unhandled restores
// the terminal from the handler itself, with async-signal-safe calls, and ends the process. So
// does a fatal signal to a tuner in the background: its loop is stopped on the terminal
// (SIGTTOU) and would only be stopped again, and the terminal is another job's to restore.
#pragma once

#include <unistd.h>

#include <string>

namespace host::frontends::shared::signals {

// By convention a process ended by signal n exits with 128 + n.
constexpr int SignalExitBase = 128;

// Catches every signal whose default action ends the process: SIGTERM, SIGHUP, SIGINT,
// SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM (from outside), SIGPROF, SIGVTALRM, SIGIO, SIGXCPU,
// SIGPWR, SIGSTKFLT and the real-time signals are fatal (those after SIGQUIT only where their
// default is in force: a library may use one for itself); SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT, SIGTRAP and SIGSYS are crashes; SIGPIPE and SIGXFSZ are ignored, so that the write
// they stand for fails and says why. Also SIGWINCH (resize), SIGTSTP and SIGCONT (job
// control), and the watchdog's own SIGALRM. Remembers the modes of this moment of the terminal
// on `modes_fd` (the one the front end changes) for the handler-side restore.
bool Install(std::string& error, int modes_fd = STDIN_FILENO);
// Puts back the dispositions that were there before Install, but for an armed watchdog's: once
// a fatal signal came, the process ends within a second of it, whatever blocks it.
void Uninstall();

// Readable after any caught signal; drained with DrainWakeups.
int WakeFd();
void DrainWakeups();

// The fatal signal that came, or 0. It stays set: the program is on its way out.
int FatalSignal();
// Whether the terminal has been resized since the last call.
bool TakeResize();
// Whether a stop was asked for (SIGTSTP), or the process was continued (SIGCONT), since the
// last call.
bool TakeStop();
bool TakeContinue();
// Stops the process; returns once it is continued.
void StopNow();

// Whether the terminal's foreground is another process group's (a job in the background of a
// shell, a command of `timeout`): its modes are not ours to change, and changing them would
// only stop the process (SIGTTOU). False when the terminal cannot tell, as when it hung up.
// Async-signal-safe.
bool InBackground();

// The bytes the handler-side restore writes to the terminal (`fd`, standard output's terminal;
// non-blocking, so that a terminal that reads nothing cannot hold the handler): leave the
// alternate screen, show the cursor, reset colours and attributes.
void SetEmergencyRestore(const std::string& bytes, int fd);

}  // namespace host::frontends::shared::signals
