// Turns the bytes a terminal sends for keys into PC keystrokes as the BIOS would buffer them:
// typed characters with their scan codes, control keys, the xterm, VT, rxvt and Linux console
// sequences for cursor, editing and function keys, and Alt+key sent as an ESC prefix. Pure: no
// I/O; the caller passes the time each byte arrived. Unknown sequences are swallowed whole, and
// so is what a terminal sends that is no key: mouse reports (X10, SGR, urxvt) and the OSC, DCS,
// SOS, PM and APC strings of its replies, whatever their length (none of a string is kept),
// their one-byte C1 introducers (9Bh CSI, 9Dh OSC, 90h DCS, ...) and terminator (9Ch) too,
// as bytes or as UTF-8 characters.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "board/keyboard.h"

namespace host::frontends::shared {

struct KeyEvent {
  // Quit: the terminal's quit character, which raw mode hands over as a byte.
  enum class Kind : uint8_t { Keystroke, CtrlBreak, Quit };
  Kind kind = Kind::Keystroke;
  board::keyboard::Keystroke key;  // for a keystroke

  friend bool operator==(const KeyEvent& a, const KeyEvent& b) {
    return a.kind == b.kind && a.key.ascii == b.key.ascii && a.key.scan == b.key.scan;
  }
};

class KeyDecoder {
 public:
  using Clock = std::chrono::steady_clock;

  // A lone ESC is the Esc key when nothing follows it within this time; the bytes of one
  // sequence arrive together, a person's next key comes far later. A sequence or string cut
  // short ends the same way, dropped.
  static constexpr std::chrono::milliseconds EscapeTimeout{25};

  // `quit_character`, when given, is the terminal's quit character (Ctrl-\ unless the
  // terminal was set otherwise): it becomes a Quit event wherever it arrives.
  explicit KeyDecoder(std::optional<uint8_t> quit_character = std::nullopt)
      : quit_character_(quit_character) {}

  // Takes one byte received at `now`; appends the keys it completes to `out`.
  void Feed(uint8_t byte, Clock::time_point now, std::vector<KeyEvent>& out);

  // Settles what is pending once EscapeTimeout has passed since its last byte: a lone ESC
  // becomes Esc, an unfinished sequence is dropped.
  void Expire(Clock::time_point now, std::vector<KeyEvent>& out);

  // When Expire next has something to settle; empty while nothing is pending.
  std::optional<Clock::time_point> Deadline() const;

 private:
  enum class State : uint8_t {
    Ground,
    Escape,
    Csi,
    Ss3,
    LinuxFunction,
    Utf8,
    X10Mouse,      // ESC [ M and the three bytes of a button and a position
    String,        // inside an OSC, DCS, SOS, PM or APC string
    StringEscape,  // an ESC inside a string: "\" ends it, anything else starts anew
  };

  void Begin(State state);
  void Settle(std::vector<KeyEvent>& out);
  void OnGround(uint8_t byte, std::vector<KeyEvent>& out);
  void OnEscape(uint8_t byte, std::vector<KeyEvent>& out);
  void OnCsi(uint8_t byte, std::vector<KeyEvent>& out);
  void OnSs3(uint8_t byte, std::vector<KeyEvent>& out);
  void OnLinuxFunction(uint8_t byte, std::vector<KeyEvent>& out);
  void OnUtf8(uint8_t byte, std::vector<KeyEvent>& out);
  void OnX10Mouse(uint8_t byte);
  void OnString(uint8_t byte);
  void OnStringEscape(uint8_t byte, std::vector<KeyEvent>& out);
  // A C1 control (U+0080 to U+009F, as a byte or a character): the sequence or string it
  // introduces begins; any other is dropped.
  void BeginC1(char32_t c1);
  void BeginString(uint8_t introducer);
  // Drops the unfinished sequence and reads `byte` as the start of something new.
  void Abandon(uint8_t byte, std::vector<KeyEvent>& out);

  State state_ = State::Ground;
  Clock::time_point last_byte_{};
  std::string parameters_;  // parameter bytes of a CSI or SS3 sequence
  bool malformed_ = false;  // a sequence no key sends, swallowed up to its final byte
  char32_t code_point_ = 0;
  char32_t code_point_lowest_ = 0;  // below it, the character was an overlong form
  int continuation_bytes_ = 0;
  int mouse_bytes_left_ = 0;
  uint8_t string_introducer_ = 0;      // the byte after ESC that began the string
  bool string_empty_ = true;           // nothing of the string has come yet
  bool string_by_c1_ = false;          // begun by a C1 introducer: no Alt key when it is cut short
  int string_continuation_bytes_ = 0;  // of a UTF-8 character in the string's text
  bool string_after_c1_lead_ = false;  // that character began with C2: U+0080 to U+00BF
  std::optional<uint8_t> quit_character_;
};

}  // namespace host::frontends::shared
