// Turns the bytes a terminal sends for keys into PC keystrokes as the BIOS would buffer them:
// typed characters with their scan codes, control keys, the xterm, VT, rxvt and Linux console
// sequences for cursor, editing and function keys, and Alt+key sent as an ESC prefix. Pure: no
// I/O; the caller passes the time each byte arrived. Unknown sequences are swallowed whole.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/keyboard.h"

namespace platform::terminal {

struct KeyEvent {
  enum class Kind : uint8_t { Keystroke, CtrlBreak };
  Kind kind = Kind::Keystroke;
  keyboard::Keystroke key;  // for a keystroke

  friend bool operator==(const KeyEvent& a, const KeyEvent& b) {
    return a.kind == b.kind && a.key.ascii == b.key.ascii && a.key.scan == b.key.scan;
  }
};

class KeyDecoder {
 public:
  using Clock = std::chrono::steady_clock;

  // A lone ESC is the Esc key when nothing follows it within this time; the bytes of one
  // sequence arrive together, a person's next key comes far later.
  static constexpr std::chrono::milliseconds EscapeTimeout{25};

  // Takes one byte received at `now`; appends the keys it completes to `out`.
  void Feed(uint8_t byte, Clock::time_point now, std::vector<KeyEvent>& out);

  // Settles what is pending once EscapeTimeout has passed since its last byte: a lone ESC
  // becomes Esc, an unfinished sequence is dropped.
  void Expire(Clock::time_point now, std::vector<KeyEvent>& out);

  // When Expire next has something to settle; empty while nothing is pending.
  std::optional<Clock::time_point> Deadline() const;

 private:
  enum class State : uint8_t { Ground, Escape, Csi, Ss3, LinuxFunction, Utf8 };

  void Begin(State state);
  void Settle(std::vector<KeyEvent>& out);
  void OnGround(uint8_t byte, std::vector<KeyEvent>& out);
  void OnEscape(uint8_t byte, std::vector<KeyEvent>& out);
  void OnCsi(uint8_t byte, std::vector<KeyEvent>& out);
  void OnSs3(uint8_t byte, std::vector<KeyEvent>& out);
  void OnLinuxFunction(uint8_t byte, std::vector<KeyEvent>& out);
  void OnUtf8(uint8_t byte, std::vector<KeyEvent>& out);
  // Drops the unfinished sequence and reads `byte` as the start of something new.
  void Abandon(uint8_t byte, std::vector<KeyEvent>& out);

  State state_ = State::Ground;
  Clock::time_point last_byte_{};
  std::string parameters_;  // parameter bytes of a CSI or SS3 sequence
  bool malformed_ = false;  // a sequence no key sends, swallowed up to its final byte
  char32_t code_point_ = 0;
  int continuation_bytes_ = 0;
};

}  // namespace platform::terminal
