// A signal for the card's jack that holds its own state (a file, a tone, a live device): the
// jack's lines are handed the source as their context, so a source is an object a test can make
// twice. What a source says to the host beside its signal (a problem, a status, its own time
// base) comes from the same object, so the app holds one source and asks it.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "board/devices/card_input.h"
#include "host/pacing/time_base.h"

namespace host::audio {

class InputSource {
 public:
  using StatusFunction = std::function<std::string()>;
  using LevelFunction = std::function<std::optional<int>()>;

  virtual ~InputSource() = default;

  // The card's jack with this source plugged in; valid while the source lives.
  virtual board::CardInput Jack() = 0;
  // Why the source could not be heard (a device that died, a file that no longer reads as
  // audio), in one line for stderr once the terminal is restored; empty otherwise.
  virtual std::string Problem() { return std::string(); }
  // What paces a real-time machine besides the wall clock; null for a source that does not.
  virtual pacing::TimeBase* Pacing() { return nullptr; }
  // What the card hears, for a front end's status (valid while the source lives); empty for a
  // source with nothing to say.
  virtual StatusFunction Status() { return nullptr; }
  // How loud the input is now, as the peak distance of its bytes from the silent level
  // (input_level.h), for a front end's status (valid while the source lives); empty while
  // nothing is heard, null for a source that does not say.
  virtual LevelFunction Level() { return nullptr; }
  // Lets go of what the source holds (at exit).
  virtual void Close() {}
};

}  // namespace host::audio
