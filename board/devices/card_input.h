// The sound card's input jack, as the DSP's converter sees it: what it asks of whatever signal
// is plugged in (a file, a tone, a live device on the host side). The wiring hands the DSP one
// of these; the DSP asks for a value at the machine time of each conversion.
#pragma once

#include <cstdint>

#include "board/clock.h"

namespace board {

// What the converter reads at its mid level: silence, or nothing at the jack.
constexpr uint8_t ConverterMidLevel = 128;

// One line of the jack: a function of the input's own context, or a bare one for an input
// whose state is its own business. Empty when the input has nothing to say on that line.
template <typename Result, typename... Args>
class JackLine {
 public:
  using WithContext = Result (*)(void* context, Args...);
  using Bare = Result (*)(Args...);

  constexpr JackLine() = default;
  constexpr JackLine(std::nullptr_t) {}
  constexpr JackLine(WithContext call) : with_context_(call) {}
  constexpr JackLine(Bare call) : bare_(call) {}

  constexpr explicit operator bool() const { return with_context_ || bare_; }
  Result operator()(void* context, Args... args) const {
    return with_context_ ? with_context_(context, args...) : bare_(args...);
  }

 private:
  WithContext with_context_ = nullptr;
  Bare bare_ = nullptr;
};

struct CardInput {
  // The DSP finished a reset at machine time `at`: a file starts again from its beginning, a
  // tone goes quiet before its next pluck, a live device that is closed or died is opened
  // again. False when there is no signal path (a device that cannot be opened): the DSP then
  // does not answer the reset.
  JackLine<bool, Ticks> restart{};
  // The input at machine time `at` (never before the last restart) as an unsigned byte.
  JackLine<uint8_t, Ticks> sample_at{};
  // Asked after each conversion at machine time `at`: true when the signal path broke in
  // the middle of what the card converts (a live device lost audio during a capture). The
  // DSP then stops answering until its next reset. Empty for inputs that never break.
  JackLine<bool, Ticks> broke_at{};
  // The DSP's reset line fell; its answer (and restart) comes ResetAnswerTicks later. An input
  // that needs wall time to find its signal path (a device to open) starts on it here and
  // returns at once: true when it is under way, so that the real-time machine is held by its
  // pacer, the front end alive, until the path is found or given up. Empty for inputs that are
  // always ready.
  JackLine<bool> prepare{};
  // Handed to every line that takes one: the input's own state.
  void* context = nullptr;
};

}  // namespace board
