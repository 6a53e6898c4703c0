#include "host/frontends/lines/lines.h"

#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <vector>

#include "board/keyboard.h"
#include "board/machine.h"
#include "board/video.h"
#include "host/frontends/lines/bell.h"
#include "host/frontends/lines/tty_modes.h"
#include "host/frontends/shared/key_input.h"
#include "host/frontends/shared/person_loop.h"
#include "host/frontends/shared/safety_nets.h"
#include "host/frontends/shared/screen_lines.h"
#include "host/frontends/shared/signal_pipe.h"
#include "host/quoted.h"

namespace host::frontends::lines {
namespace {

using Clock = std::chrono::steady_clock;
namespace signals = shared::signals;
namespace key_input = shared::key_input;
namespace person_loop = shared::person_loop;
namespace screen_lines = shared::screen_lines;

// Lines that cannot be written end the run: nobody would hear the tuner any more.
constexpr int OutputFailedExitCode = 1;
// A reader that went away (the end of a pipe closed) ends it as SIGPIPE would, but with the
// terminal's modes put back.
constexpr int OutputClosedExitCode = signals::SignalExitBase + SIGPIPE;

Settings Chosen;
screen_lines::LineTracker Tracker;
bool Started = false;

void Restore() {
  if (!Started) return;
  Started = false;
  bell::Close();
  tty_modes::Leave();
  signals::Uninstall();
}

// The errno of the first write of the lines that failed, 0 while none has.
int OutputError = 0;
// The status the process ends with when the farewell's wait for its reader was cut short (the
// quit character, a fatal signal); 0 while it was not.
int FarewellCutWith = 0;

// Until standard output takes more. A reader that falls behind, or never reads, holds back the
// lines but never the tuner: while the program runs (`attend`), its keys are read and its
// signals answered meanwhile, and a fatal signal ends it from here; once it has ended, the
// quit character and a fatal signal still end the wait. Lines are not dropped: a verdict a
// person did not hear would be worse than one heard late. False when the wait was cut short
// and the program is no longer running.
bool AwaitReader(bool attend) {
  if (!attend) {
    FarewellCutWith = key_input::AwaitAtTheEnd(STDOUT_FILENO, POLLOUT, Clock::time_point::max());
    return FarewellCutWith == 0;
  }
  for (;;) {
    pollfd fds[] = {
        {STDOUT_FILENO, POLLOUT, 0}, {STDIN_FILENO, POLLIN, 0}, {signals::WakeFd(), POLLIN, 0}};
    int ready = poll(fds, std::size(fds), -1);
    if (ready > 0 && fds[0].revents != 0) return true;  // the write says what it was
    if (ready > 0 && (fds[2].revents & POLLIN)) signals::DrainWakeups();
    person_loop::AnswerSignals();
    Clock::time_point now = Clock::now();
    if (ready > 0) key_input::TakeReady(fds[1].revents, now);
    key_input::Expire(now);
  }
}

// One write for all the lines of a moment, so that a reader gets them together; it goes in
// pieces a pipe takes whole once it says it has room, so no write waits on the reader. The
// exit code the failure ends the run with, 0 when everything was written.
int WriteLines(const std::vector<std::string>& lines, bool attend) {
  if (lines.empty()) return 0;
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += '\n';
  }
  size_t done = 0;
  while (done < text.size()) {
    if (!AwaitReader(attend)) return 0;
    size_t piece = std::min<size_t>(text.size() - done, PIPE_BUF);
    ssize_t count = write(STDOUT_FILENO, text.data() + done, piece);
    if (count >= 0) {
      done += static_cast<size_t>(count);
    } else if (errno != EINTR && errno != EAGAIN) {
      if (OutputError == 0) OutputError = errno;
      return errno == EPIPE ? OutputClosedExitCode : OutputFailedExitCode;
    }
  }
  if (Chosen.bell) {
    Clock::time_point now = Clock::now();
    for (const std::string& line : lines)
      bell::Ring(screen_lines::VerdictBells(line, Chosen.cues), now);
    bell::RingDue(now);
  }
  return 0;
}

// The reason is not said here: the app says it, as for every other way of writing.
void WriteOrHalt(const std::vector<std::string>& lines) {
  if (int exit_code = WriteLines(lines, true)) board::Halt(exit_code);
}

// What the screen says, written as lines to standard output; the bell on request.
class LineOutput final : public shared::PersonOutput {
 public:
  void Suspend() override { tty_modes::Leave(); }
  void Resume() override { tty_modes::Reenter(); }
  // Nothing is drawn: a terminal of any size will do.
  void StatusChanged(const std::string& status) override {
    if (!status.empty()) WriteOrHalt({person_loop::StatusLine(status)});
  }
  void Attend(Clock::time_point now, bool) override { bell::RingDue(now); }
  void Service(Clock::time_point now) override {
    bell::RingDue(now);
    WriteOrHalt(Tracker.Running(board::VideoMemory()));
  }
  std::optional<Clock::time_point> WakeBy() const override { return bell::Deadline(); }
  void Settle(int pause_ms) override {
    if (screen_lines::ReaderSettles(pause_ms)) WriteOrHalt(Tracker.Settled(board::VideoMemory()));
  }
  void Shutdown(int exit_code, const std::string& message) override {
    // The program's own end leaves its last words (the farewell); a signal or a fault does not.
    // The quit character or a signal while the farewell waits for its reader ends the process
    // as that signal would.
    if (exit_code == 0) WriteLines(Tracker.Settled(board::VideoMemory()), false);
    Restore();
    if (FarewellCutWith != 0) _exit(FarewellCutWith);
    if (!message.empty()) std::fprintf(stderr, "%s\n", message.c_str());
  }
};

LineOutput Output;

}  // namespace

int OutputWriteError() {
  return OutputError;
}

bool Start(const Settings& settings, std::string& error, pacing::TimeBase* audio) {
  if (!isatty(STDIN_FILENO)) {
    error = "standard input is not a terminal";
    return false;
  }
  if (settings.bell && !bell::Open(error)) return false;
  // The signal handlers first: they keep the modes of this moment for a crash.
  if (!signals::Install(error)) {
    bell::Close();
    return false;
  }
  if (!tty_modes::Enter(error)) {
    signals::Uninstall();
    bell::Close();
    return false;
  }
  // SIGPIPE is ignored with the signals: a closed pipe on standard output ends the run through
  // Shutdown, not raw.
  Started = true;
  shared::InstallSafetyNets(Restore);
  Chosen = settings;
  Tracker.Reset(settings.cues);
  OutputError = 0;
  FarewellCutWith = 0;
  person_loop::Start(Output, key_input::TerminalQuitCharacter(), audio, settings.host_status);
  return true;
}

}  // namespace host::frontends::lines
