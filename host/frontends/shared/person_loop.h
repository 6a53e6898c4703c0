// The one loop of a person's terminal, whatever shows the screen: it answers the signals (stop,
// continue, resize, the fatal ones), takes the keys, paces the machine to the wall clock or the
// audio, and looks at the host's status. What is shown (a picture, lines) is an output that
// plugs in; headless runs have no person and no loop. One loop a process, as its signals are.
#pragma once

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "host/pacing/time_base.h"

namespace host::frontends::shared {

// What a person's terminal shows, as the loop drives it. Every call comes on the machine's thread.
class PersonOutput {
 public:
  using Clock = std::chrono::steady_clock;

  virtual ~PersonOutput() = default;

  // The process stops (Ctrl-Z): the terminal is handed back as it was found.
  virtual void Suspend() = 0;
  // The process goes on after a stop, or was continued without one.
  virtual void Resume() = 0;
  // The terminal's size changed.
  virtual void Resized() {}
  // The host's status changed to `status` (empty: nothing to say any more).
  virtual void StatusChanged(const std::string& status) = 0;
  // A turn of a wait; `program_waits` while the program waits for a key.
  virtual void Attend(Clock::time_point now, bool program_waits) = 0;
  // The program runs: called often, must be cheap.
  virtual void Service(Clock::time_point now) = 0;
  // The latest time a sleep may last until, for what this output has due; empty for none.
  virtual std::optional<Clock::time_point> WakeBy() const = 0;
  // A descriptor a sleep also waits on, and for what (POLLOUT while output waits for room; a
  // hang-up is reported whatever is asked); -1 for none.
  virtual pollfd Watch() const { return {-1, 0, 0}; }
  // What the sleep found on Watch's descriptor.
  virtual void Ready(short /*revents*/) {}
  // As FrontEnd::settle.
  virtual void Settle(int /*pause_ms*/) {}
  // As FrontEnd::shutdown: the output's last words, and the terminal put back.
  virtual void Shutdown(int exit_code, const std::string& message) = 0;
};

namespace person_loop {

// The line that says what the card hears: "card input: pulse: Monitor of Null Output", the
// outside text in it made safe for a terminal.
std::string StatusLine(const std::string& status);

// Installs the loop as the machine's front end, with `output` (which outlives the run) showing
// what the program does; call once the terminal is taken. `quit_character` ends the tuner
// wherever it arrives; `audio` (may be null) paces the machine instead of the wall clock whenever
// it says so; `host_status` (may be empty) says what the card hears.
void Start(PersonOutput& output, std::optional<uint8_t> quit_character, pacing::TimeBase* audio,
           std::function<std::string()> host_status);

// Answers the signals that came: a stop or a continue, a resize, a fatal signal (which halts the
// machine). For an output that blocks on its own (a slow reader) and must still answer them.
void AnswerSignals();

}  // namespace person_loop
}  // namespace host::frontends::shared
