#include "host/frontends/terminal/terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "board/machine.h"
#include "board/video.h"
#include "host/frontends/shared/key_input.h"
#include "host/frontends/shared/person_loop.h"
#include "host/frontends/shared/screen_text.h"
#include "host/frontends/terminal/screen_output.h"
#include "host/frontends/terminal/screen_painter.h"
#include "host/frontends/terminal/terminal_session.h"

namespace host::frontends::terminal {
namespace person_loop = shared::person_loop;
namespace key_input = shared::key_input;
using shared::ScreenTextLines;

namespace {

using Clock = std::chrono::steady_clock;

// About 60 frames a second: smooth for a person, a negligible share of the host's time.
constexpr auto PaintInterval = std::chrono::microseconds(16'667);
// The status changes often where it carries the input's level; a title, which a desktop redraws
// and a window list repeats, changes at most this often, and only when its text does.
constexpr auto TitleInterval = std::chrono::milliseconds(500);

// Columns and rows for a resize drawn inside a capture, which takes no arguments.
int ResizeColumns = 0;
int ResizeRows = 0;

// The screen drawn with curses in the user's terminal. What curses draws goes out as the
// terminal takes it (screen_output): while the terminal has not taken the last picture, no new
// one is drawn, and the loop goes on reading keys and answering signals.
class FullScreen final : public shared::PersonOutput {
 public:
  void Begin() {
    painter::UseLineDrawing(!session::Utf8Locale());
    screen_output::Capture(painter::Begin);
    SendOrHalt();
    next_paint_ = Clock::time_point{};
  }
  int FarewellError() const { return farewell_error_; }

  void Suspend() override { session::Suspend(); }
  // The terminal again, the whole screen drawn anew: its size may have changed meanwhile.
  void Resume() override {
    session::Resume();
    TakeTerminalSize();
  }
  void Resized() override { TakeTerminalSize(); }
  void StatusChanged(const std::string& status) override {
    pending_status_ = status.empty() ? status : person_loop::StatusLine(status);
    ShowStatusIfDue(Clock::now());
  }
  void Attend(Clock::time_point now, bool program_waits) override {
    ShowStatusIfDue(now);
    PaintIfDue(now, program_waits);
  }
  void Service(Clock::time_point now) override {
    ShowStatusIfDue(now);
    PaintIfDue(now, false);
  }
  std::optional<Clock::time_point> WakeBy() const override {
    // While the terminal has not taken the last picture, its room for more wakes the loop.
    if (screen_output::Pending()) return std::nullopt;
    std::optional<Clock::time_point> wake;
    if (painter::Stale()) wake = next_paint_;
    if (pending_status_ && (!wake || next_title_ < *wake)) wake = next_title_;
    return wake;
  }
  pollfd Watch() const override {
    return {screen_output::Fd(), static_cast<short>(screen_output::Pending() ? POLLOUT : 0), 0};
  }
  // The output's own terminal hanging up ends the tuner as the keyboard's does, whichever
  // terminal the keys come from.
  void Ready(short revents) override {
    if (revents & (POLLHUP | POLLERR | POLLNVAL)) board::Halt(key_input::HangupExitCode);
    if (revents & POLLOUT) SendOrHalt();
  }
  void Shutdown(int exit_code, const std::string& message) override;

 private:
  void TakeTerminalSize() {
    struct winsize size {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) {
      ResizeColumns = size.ws_col;
      ResizeRows = size.ws_row;
      screen_output::Capture([] { painter::Resize(ResizeColumns, ResizeRows); });
    }
    next_paint_ = Clock::time_point{};
  }

  static void SendOrHalt() {
    if (!screen_output::Send()) board::Halt(key_input::HangupExitCode);
  }

  // While the program runs, looked at and drawn at most PaintInterval apart: a change just
  // after a look waits for the next, which WakeBy brings about when the loop sleeps. Once the
  // program waits for a key it is not slowed by anything drawn, and the person should see at
  // once what the key answers.
  void PaintIfDue(Clock::time_point now, bool program_waits) {
    if (screen_output::Pending()) {
      SendOrHalt();
      if (screen_output::Pending()) return;
    }
    if (now < next_paint_ && !program_waits) return;
    // A picture with nothing new draws nothing: the memory file is not swapped in for it.
    if (painter::Stale()) screen_output::Capture(painter::Paint);
    next_paint_ = now + PaintInterval;
    SendOrHalt();
  }

  // The status goes to the painter at once where a row below the PC's screen shows it, and
  // no sooner than TitleInterval after the last where the title does.
  void ShowStatusIfDue(Clock::time_point now) {
    if (!pending_status_) return;
    bool in_title = painter::StatusInTitle();
    if (in_title && now < next_title_) return;
    painter::SetStatus(*pending_status_);
    pending_status_.reset();
    if (in_title) next_title_ = now + TitleInterval;
  }

  Clock::time_point next_paint_{};
  std::optional<std::string> pending_status_;
  Clock::time_point next_title_{};
  int farewell_error_ = 0;
};

void FullScreen::Shutdown(int exit_code, const std::string& message) {
  std::string farewell;
  if (exit_code == 0) {
    for (const std::string& line : ScreenTextLines(board::VideoMemory())) farewell += line + "\n";
  }
  session::Restore();
  // The alternate screen is gone with the restore; what the program left on its screen stays
  // behind in the user's terminal, written as the terminal takes it. The terminal's modes are
  // its own again: the quit character is a signal now, as at a shell.
  // What the restore sent to a terminal that has gone away is lost with it, and not ours to
  // report; the farewell is.
  screen_output::Append(farewell);
  for (;;) {
    if (!screen_output::Send()) {
      farewell_error_ = screen_output::Gone();
      break;
    }
    if (!screen_output::Pending()) break;
    int cut = key_input::AwaitAtTheEnd(screen_output::Fd(), POLLOUT, Clock::time_point::max());
    if (cut > 0) _exit(cut);
  }
  screen_output::Close();
  if (!message.empty()) std::fprintf(stderr, "%s\n", message.c_str());
}

FullScreen Screen;

}  // namespace

int FarewellWriteError() {
  return Screen.FarewellError();
}

bool Start(std::string& error, pacing::TimeBase* audio, std::function<std::string()> host_status) {
  if (!session::Open(error)) return false;
  Screen.Begin();
  person_loop::Start(Screen, session::QuitCharacter(), audio, std::move(host_status));
  return true;
}

}  // namespace host::frontends::terminal
