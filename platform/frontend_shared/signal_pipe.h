// Signals the terminal front end acts on, as events its poll loop waits for: a handler only
// records the signal and writes a byte to a self-pipe. Only a crash, or a second fatal signal
// while the first is unhandled (the program is not getting back to its loop), restores the
// terminal from the handler itself, with async-signal-safe calls, and ends the process. So
// does a fatal signal to a tuner in the background: its loop is stopped on the terminal
// (SIGTTOU) and would only be stopped again, and the terminal is another job's to restore.
#pragma once

#include <string>

namespace platform::frontend_shared::signals {

// By convention a process ended by signal n exits with 128 + n.
constexpr int SignalExitBase = 128;

// Catches SIGTERM, SIGHUP, SIGINT and SIGQUIT (fatal), SIGWINCH (resize), SIGTSTP and SIGCONT
// (job control) and the crash signals; remembers the terminal modes of this moment for the
// handler-side restore.
bool Install(std::string& error);
// Puts back the dispositions that were there before Install.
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

// The bytes the handler-side restore writes to the terminal: leave the alternate screen, show
// the cursor, reset colours and attributes.
void SetEmergencyRestore(const std::string& bytes);

}  // namespace platform::frontend_shared::signals
