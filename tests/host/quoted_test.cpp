// Values echoed in error messages: nothing in them reaches the terminal as a control, and a
// long one is cut.
#include "host/quoted.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using host::Quoted;

std::string Repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

TEST(QuotedTest, ControlBytesAreWrittenAsEscapes) {
  struct Case {
    std::string value;
    std::string shown;
    const char* what;
  } cases[] = {
      {"pluck.wav", "'pluck.wav'", "plain text as it is"},
      {"", "''", "empty"},
      {"\x1b[31mred", "'\\e[31mred'", "ESC, the start of a colour change"},
      {"a\nb\rc\td", "'a\\nb\\rc\\td'", "line break, carriage return, tab"},
      {std::string("nul\0here", 8), "'nul\\x00here'", "NUL"},
      {"\x07\x08\x7f", "'\\x07\\x08\\x7f'", "BEL, BS and DEL"},
      {"back\\slash", "'back\\\\slash'", "a backslash is doubled, so escapes stay unambiguous"},
      {"caf\xc3\xa9 \xe2\x94\x80", "'caf\xc3\xa9 \xe2\x94\x80'", "UTF-8 text stays"},
      {"\xc2\x9b"
       "2J",
       "'\\xc2\\x9b2J'", "the C1 CSI in UTF-8"},
      {"\x9b"
       "2J",
       "'\\x9b2J'", "the 8-bit CSI"},
      {"\xff\xfe", "'\\xff\\xfe'", "bytes that are not UTF-8"},
      {"\xc3", "'\\xc3'", "a UTF-8 character cut short"},
      {"\xc0\xaf", "'\\xc0\\xaf'", "an overlong form"},
      {"\xed\xa0\x80", "'\\xed\\xa0\\x80'", "a surrogate"},
      {"it's", "'it's'", "a quote needs no escape: it cannot act on a terminal"},
  };
  for (const Case& c : cases) EXPECT_EQ(Quoted(c.value), c.shown) << c.what;
}

TEST(QuotedTest, LongValuesAreCut) {
  const std::string hundred(host::QuotedValueMaxChars, 'a');
  struct Case {
    std::string value;
    std::string shown;
    const char* what;
  } cases[] = {
      {hundred, "'" + hundred + "'", "100 characters: whole"},
      {hundred + "b", "'" + hundred + "...'", "101: cut"},
      {std::string(131000, 'x'), "'" + std::string(100, 'x') + "...'", "131,000: cut"},
      {std::string(99, 'a') + "\x1b", "'" + std::string(99, 'a') + "...'",
       "an escape is never cut in two"},
      {std::string(99, 'a') + "\xc3\xa9", "'" + std::string(99, 'a') + "\xc3\xa9'",
       "a UTF-8 character counts as one"},
      {std::string(5000, '\x1b'), "'" + Repeated("\\e", 50) + "...'", "5,000 ESCs, as TERM"},
  };
  for (const Case& c : cases) EXPECT_EQ(Quoted(c.value), c.shown) << c.what;
}

// What a sound server or a library says, passed on whole: its controls as escapes, the rest,
// the Quoted values of a message among it, as it is.
TEST(TerminalSafeTest, OnlyWhatCouldActOnATerminalIsEscaped) {
  const std::string long_name(300, 'n');
  struct Case {
    std::string text;
    std::string shown;
    const char* what;
  } cases[] = {
      {"Monitor of Built-in Audio", "Monitor of Built-in Audio", "a plain name"},
      {"Evil\x1b[2J\x1b]0;pwned\x07X", "Evil\\e[2J\\e]0;pwned\\x07X",
       "clear screen and title setting"},
      {"a\nb\rc", "a\\nb\\rc", "line breaks: one line stays one line"},
      {"\xc2\x9d"
       "0;t\xc2\x9c",
       "\\xc2\\x9d0;t\\xc2\\x9c", "C1 OSC and ST in UTF-8"},
      {"\x9b"
       "2J\xff",
       "\\x9b2J\\xff", "8-bit CSI and a byte that is not UTF-8"},
      {"'\\e[31mred' fits 2 capture devices: 'x'", "'\\e[31mred' fits 2 capture devices: 'x'",
       "a message's Quoted value: its backslash stays single"},
      {"Kopfh\xc3\xb6rer", "Kopfh\xc3\xb6rer", "UTF-8 text stays"},
      {long_name, long_name, "never cut"},
  };
  for (const Case& c : cases) EXPECT_EQ(host::TerminalSafe(c.text), c.shown) << c.what;
}

}  // namespace
