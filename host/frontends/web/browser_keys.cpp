#include "host/frontends/web/browser_keys.h"

#include <chrono>
#include <optional>

#include "host/utf8.h"

namespace host::frontends::web::browser_keys {
namespace {

constexpr char Esc = '\x1b';
constexpr uint8_t ControlMask = 0x1F;
constexpr uint8_t DeleteChar = 0x7F;  // what a terminal's Backspace sends

struct NamedKey {
  std::string_view name;  // as KeyboardEvent.key names it
  std::string_view bytes;
};

// xterm's sequences in its default (normal cursor key) mode.
constexpr NamedKey NamedKeys[] = {
    {"Enter", "\r"},          {"Escape", "\x1b"},
    {"Backspace", "\x7f"},    {"Tab", "\t"},
    {"ArrowUp", "\x1b[A"},    {"ArrowDown", "\x1b[B"},
    {"ArrowRight", "\x1b[C"}, {"ArrowLeft", "\x1b[D"},
    {"Home", "\x1b[H"},       {"End", "\x1b[F"},
    {"PageUp", "\x1b[5~"},    {"PageDown", "\x1b[6~"},
    {"Insert", "\x1b[2~"},    {"Delete", "\x1b[3~"},
    {"F1", "\x1bOP"},         {"F2", "\x1bOQ"},
    {"F3", "\x1bOR"},         {"F4", "\x1bOS"},
    {"F5", "\x1b[15~"},       {"F6", "\x1b[17~"},
    {"F7", "\x1b[18~"},       {"F8", "\x1b[19~"},
    {"F9", "\x1b[20~"},       {"F10", "\x1b[21~"},
    {"F11", "\x1b[23~"},      {"F12", "\x1b[24~"},
};
constexpr std::string_view ShiftTab = "\x1b[Z";

// Ctrl with a key that has a control character: the letters, and @ [ \ ] ^ _ (and the space
// and 2, which type NUL as Ctrl+@ does).
std::string ControlOf(char32_t c) {
  if ((c >= 'a' && c <= 'z') || (c >= '@' && c <= '_'))
    return std::string(1, char(c & ControlMask));
  if (c == ' ' || c == '2') return std::string(1, '\0');
  return {};
}

// The one character `key` holds, if it holds exactly one.
std::optional<char32_t> SingleCharacter(std::string_view key) {
  if (key.size() == 1 && static_cast<uint8_t>(key[0]) < 0x80) return key[0];
  // Beyond ASCII, one whole UTF-8 character.
  char32_t c = 0;
  int used = Utf8CharacterAt(key, c);
  if (used == 0 || static_cast<size_t>(used) != key.size()) return std::nullopt;
  return c;
}

}  // namespace

std::string TerminalBytesOf(std::string_view key, Modifiers modifiers) {
  if (std::optional<char32_t> c = SingleCharacter(key)) {
    if (modifiers.ctrl && !modifiers.alt) return ControlOf(*c);
    std::string typed;
    AppendUtf8(*c, typed);
    // Alt+key comes as ESC and the key, as a terminal's meta sends it.
    return modifiers.alt && *c < DeleteChar ? Esc + typed : typed;
  }
  if (key == "Tab" && modifiers.shift) return std::string(ShiftTab);
  for (const NamedKey& named : NamedKeys)
    if (named.name == key) return std::string(named.bytes);
  return {};
}

std::vector<shared::KeyEvent> KeyEventsOf(std::string_view key, Modifiers modifiers) {
  std::vector<shared::KeyEvent> events;
  // Ctrl+Pause: the browser calls it Cancel.
  if (key == "Cancel" || (key == "Pause" && modifiers.ctrl)) {
    events.push_back({shared::KeyEvent::Kind::CtrlBreak, {}});
    return events;
  }
  std::string bytes = TerminalBytesOf(key, modifiers);
  if (bytes.empty()) return events;
  // One event's bytes arrive together and nothing follows them: a lone ESC is the Esc key at
  // once, without waiting for the decoder's timeout.
  shared::KeyDecoder decoder;
  shared::KeyDecoder::Clock::time_point now{};
  for (char byte : bytes) decoder.Feed(static_cast<uint8_t>(byte), now, events);
  decoder.Expire(now + 2 * shared::KeyDecoder::EscapeTimeout, events);
  return events;
}

}  // namespace host::frontends::web::browser_keys
