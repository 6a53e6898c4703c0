#include "host/quoted.h"

#include <cstdint>
#include <cstdio>

#include "host/utf8.h"

namespace host {
namespace {

constexpr uint8_t FirstPrintable = 0x20;
constexpr uint8_t Delete = 0x7F;
constexpr uint8_t Escape = 0x1B;
constexpr char32_t FirstC1 = 0x80;
constexpr char32_t LastC1 = 0x9F;

struct NamedEscape {
  uint8_t byte;
  const char* text;
};
constexpr NamedEscape NamedEscapes[] = {
    {Escape, "\\e"}, {'\n', "\\n"}, {'\r', "\\r"}, {'\t', "\\t"}, {'\\', "\\\\"},
};

std::string HexEscape(uint8_t byte) {
  char text[5];
  std::snprintf(text, sizeof text, "\\x%02x", byte);
  return text;
}

// The escape or character that stands for the byte at `at`, which it advances past: a whole
// UTF-8 character when one starts there. A backslash stands for itself unless `unambiguous`.
std::string NextShown(std::string_view value, size_t& at, bool unambiguous = true) {
  uint8_t byte = static_cast<uint8_t>(value[at]);
  for (const NamedEscape& named : NamedEscapes) {
    if (byte == named.byte && (unambiguous || byte != '\\')) {
      ++at;
      return named.text;
    }
  }
  if (byte < FirstPrintable || byte == Delete) {
    ++at;
    return HexEscape(byte);
  }
  if (byte < Delete) return std::string(1, value[at++]);
  char32_t code = 0;
  int length = Utf8CharacterAt(value.substr(at), code);
  if (length == 0) {
    ++at;
    return HexEscape(byte);
  }
  std::string_view character = value.substr(at, static_cast<size_t>(length));
  at += static_cast<size_t>(length);
  // A C1 control (CSI among them) acts on many terminals even in UTF-8.
  if (code >= FirstC1 && code <= LastC1) {
    std::string escaped;
    for (char c : character) escaped += HexEscape(static_cast<uint8_t>(c));
    return escaped;
  }
  return std::string(character);
}

}  // namespace

std::string Escaped(std::string_view value) {
  std::string shown;
  size_t chars = 0;
  size_t at = 0;
  while (at < value.size()) {
    std::string next = NextShown(value, at);
    // An escape is never cut in two.
    size_t next_chars = next.size() > 1 && next[0] == '\\' ? next.size() : 1;
    if (chars + next_chars > QuotedValueMaxChars) {
      shown += QuotedValueCut;
      break;
    }
    shown += next;
    chars += next_chars;
  }
  return shown;
}

std::string TerminalSafe(std::string_view text) {
  std::string shown;
  size_t at = 0;
  while (at < text.size()) shown += NextShown(text, at, false);
  return shown;
}

std::string Quoted(std::string_view value) {
  return "'" + Escaped(value) + "'";
}

}  // namespace host
