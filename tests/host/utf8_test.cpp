// UTF-8 read and written in one place: every character of each length and at each boundary
// comes back as it went out, and what is not a character is refused whole.
#include "host/utf8.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace host {
namespace {

// Sends a code point through AppendUtf8, compares the bytes, then decodes them again. The table
// holds both sides of the places where the length changes: 7Fh and 80h, 7FFh and 800h, FFFFh and
// 10000h.
TEST(Utf8Test, EachLengthIsWrittenAndReadBack) {
  struct Case {
    char32_t code;
    std::string bytes;
    const char* what;
  };
  const Case cases[] = {
      {U'A', "A", "one byte"},
      {0x7F, "\x7f", "the last one-byte character"},
      {0x80, "\xc2\x80", "the first two-byte character"},
      {U'é', "\xc3\xa9", "two bytes"},
      {0x7FF, "\xdf\xbf", "the last two-byte character"},
      {0x800, "\xe0\xa0\x80", "the first three-byte character"},
      {U'╔', "\xe2\x95\x94", "three bytes"},
      {0xFFFF, "\xef\xbf\xbf", "the last three-byte character"},
      {0x10000, "\xf0\x90\x80\x80", "the first four-byte character"},
      {U'\U0001F3B8', "\xf0\x9f\x8e\xb8", "four bytes"},
      {0x10FFFF, "\xf4\x8f\xbf\xbf", "the last code point"},
  };
  for (const Case& c : cases) {
    std::string out;
    AppendUtf8(c.code, out);
    EXPECT_EQ(out, c.bytes) << c.what;
    if (c.code < 0x80) continue;  // ASCII is no lead byte: callers take it as it is
    char32_t code = 0;
    // The extra "x" shows that the returned length covers the character alone: 'é' gives 2
    // although three bytes are there.
    EXPECT_EQ(Utf8CharacterAt(c.bytes + "x", code), static_cast<int>(c.bytes.size())) << c.what;
    EXPECT_EQ(code, c.code) << c.what;
  }
}

TEST(Utf8Test, WhatIsNotACharacterIsRefused) {
  struct Case {
    std::string bytes;
    const char* what;
  };
  // Overlong forms are refused so that a character has a single spelling: C0h AFh would otherwise
  // be a second way to write '/' (2Fh). EDh A0h 80h would give D800h, a surrogate.
  const Case cases[] = {
      {"", "nothing"},
      {"\xc3", "cut off at the end"},
      {"\xe2\x95", "a three-byte character cut off"},
      {"\xc3(", "a lead byte without its continuation"},
      {"\xa9", "a continuation byte alone"},
      {"\xc0\xaf", "C0h never leads"},
      {"\xe0\x80\xaf", "an overlong three-byte form"},
      {"\xf0\x80\x80\xaf", "an overlong four-byte form"},
      {"\xed\xa0\x80", "a surrogate"},
      {"\xf4\x90\x80\x80", "beyond U+10FFFF"},
      {"\xf5\x80\x80\x80", "F5h never leads"},
  };
  for (const Case& c : cases) {
    char32_t code = 0;
    // Zero is the refusal. What `code` holds afterwards is not checked, so callers should not
    // count on it.
    EXPECT_EQ(Utf8CharacterAt(c.bytes, code), 0) << c.what;
  }
}

// A lead byte is judged alone here: E0h announces three bytes, even though E0h 80h AFh is refused
// once the whole sequence is seen.
TEST(Utf8Test, LeadBytesAndTheirLengths) {
  struct Case {
    uint8_t byte;
    int length;  // 0: leads nothing
  };
  const Case cases[] = {{0x41, 0}, {0x80, 0}, {0xBF, 0}, {0xC1, 0}, {0xC2, 2}, {0xDF, 2},
                        {0xE0, 3}, {0xEF, 3}, {0xF0, 4}, {0xF4, 4}, {0xF5, 0}, {0xFF, 0}};
  for (const Case& c : cases) {
    std::optional<Utf8Lead> lead = Utf8LeadOf(c.byte);
    // The cast makes a failure print a number, since a uint8_t would be streamed as a character.
    EXPECT_EQ(lead ? lead->length : 0, c.length) << "byte " << int{c.byte};
  }
}

}  // namespace
}  // namespace host
