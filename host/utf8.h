// UTF-8 as the host reads and writes it: the lead bytes and how long a character each starts,
// the one step that takes a continuation byte, a whole character read from text, a code point
// written out, and ASCII's letters lower-cased. Whatever reads UTF-8 from outside (a typed key,
// a device's name, a value a message echoes) reads it with these, so none takes a byte the
// others refuse.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host {

// A run of lead bytes: the length of the character each starts and the lowest code point that
// length may hold (anything lower is an overlong form). C0h, C1h and F5h up start nothing.
struct Utf8Lead {
  uint8_t first, last;
  int length;
  char32_t lowest;
};
inline constexpr Utf8Lead Utf8Leads[] = {
    {0xC2, 0xDF, 2, 0x80},
    {0xE0, 0xEF, 3, 0x800},
    {0xF0, 0xF4, 4, 0x10000},
};

// The run `byte` leads, or none for ASCII, a continuation byte and a byte that never leads.
std::optional<Utf8Lead> Utf8LeadOf(uint8_t byte);

// The payload bits a lead byte of `lead` carries: 7 - length of them.
constexpr char32_t Utf8LeadPayload(uint8_t byte, const Utf8Lead& lead) {
  return byte & (0x7Fu >> lead.length);
}

constexpr bool IsUtf8Continuation(uint8_t byte) {
  return (byte & 0xC0) == 0x80;
}

// `code` so far, with the six payload bits of continuation byte `byte` after it.
constexpr char32_t Utf8Continued(char32_t code, uint8_t byte) {
  return (code << 6) | (byte & 0x3F);
}

// The length of the valid UTF-8 character at the start of `text` and its code point; 0 when
// none starts there (a cut or broken sequence, an overlong form, a surrogate, beyond U+10FFFF).
int Utf8CharacterAt(std::string_view text, char32_t& code);

// `code` (up to U+10FFFF) written as UTF-8 at the end of `out`.
void AppendUtf8(char32_t code, std::string& out);

// An ASCII capital lower-cased, whatever the process's locale; anything else as it is, so
// UTF-8 stays as it was.
constexpr char32_t AsciiLower(char32_t c) {
  return c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c;
}
std::string AsciiLower(std::string_view text);

}  // namespace host
