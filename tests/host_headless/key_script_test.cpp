// The --keys syntax: each character and each bracketed name as the keystroke the BIOS would
// buffer for that key, and the text that is no key refused with where and why.
#include "host/frontends/headless/key_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace host::frontends::headless {
namespace {

using Kind = ScriptedKey::Kind;

ScriptedKey Key(uint8_t ascii, uint8_t scan) {
  return {Kind::Keystroke, {ascii, scan}};
}
// A key without a character has 0 as its ASCII byte, and the scan code alone tells which key it
// is.
ScriptedKey Extended(uint8_t scan) {
  return Key(0, scan);
}
// Ctrl-Break is told by its kind; its keystroke stays empty and Describe does not print it.
const ScriptedKey CtrlBreak{Kind::CtrlBreak, {}};

// Turns the keys into text so that a whole sequence is compared at once and a mismatch prints
// readable bytes: Esc becomes "[1B 01]".
std::string Describe(const std::vector<ScriptedKey>& keys) {
  std::string text;
  char item[32];
  for (const ScriptedKey& k : keys) {
    if (k.kind == Kind::CtrlBreak)
      std::snprintf(item, sizeof item, "[break]");
    else
      std::snprintf(item, sizeof item, "[%02X %02X]", k.key.ascii, k.key.scan);
    text += item;
  }
  return text;
}

// Scan codes belong to keys, not characters, so '<' and '>' keep 33h and 34h though both are
// shifted. Function keys count up from F1 at 3Bh, which puts F5 at 3Fh and F10 at 44h. Alt with a
// letter keeps the letter's scan code, but Alt with a digit has codes of its own: '1' alone is
// 02h, Alt-1 is 78h.
TEST(KeyScriptTest, EachKeyAsTheBiosBuffersIt) {
  struct Case {
    std::string text;
    std::vector<ScriptedKey> keys;
    const char* what;
  } cases[] = {
      {"x1", {Key('x', 0x2D), Key('1', 0x02)}, "typed characters carry their keys' scan codes"},
      {"A ", {Key('A', 0x1E), Key(' ', 0x39)}, "a shifted letter, the space bar"},
      {">", {Key('>', 0x34)}, "a lone '>' is a key"},
      {"<lt>", {Key('<', 0x33)}, "the one way to type '<'"},
      {"<Esc><BS><Backspace><Enter><Tab>",
       {Key(0x1B, 0x01), Key(0x08, 0x0E), Key(0x08, 0x0E), Key(0x0D, 0x1C), Key(0x09, 0x0F)},
       "keys with a character of their own"},
      {"<F1><F10><Up><Down><Left><Right>",
       {Extended(0x3B), Extended(0x44), Extended(0x48), Extended(0x50), Extended(0x4B),
        Extended(0x4D)},
       "function and cursor keys: 0, then the scan code"},
      {"<Home><End><PgUp><PgDn><Ins><Del>",
       {Extended(0x47), Extended(0x4F), Extended(0x49), Extended(0x51), Extended(0x52),
        Extended(0x53)},
       "the editing keys"},
      {"<Alt-b><Alt-B><Alt-1><Alt-0>",
       {Extended(0x30), Extended(0x30), Extended(0x78), Extended(0x81)},
       "Alt with a letter (either case) or a digit"},
      {"<ctrl-break><ESC><f5>", {CtrlBreak, Key(0x1B, 0x01), Extended(0x3F)}, "names in any case"},
      {"x\n1\r\n", {Key('x', 0x2D), Key('1', 0x02)}, "line breaks are no keys"},
      {"", {}, "no keys at all"},
  };
  for (const Case& c : cases) {
    std::vector<ScriptedKey> keys;
    std::string error;
    EXPECT_TRUE(ParseKeyScript(c.text, keys, error)) << c.what << ": " << error;
    EXPECT_EQ(Describe(keys), Describe(c.keys)) << c.what;
  }
}

// Positions in the messages count bytes from 1: in "ab<c" the '<' is at position 3. A character of
// several bytes is refused at its first byte, so C3 A9 is reported as C3h.
TEST(KeyScriptTest, TextThatIsNoKeyIsRefusedSayingWhere) {
  struct Case {
    std::string text;
    const char* says;
  } cases[] = {
      {"x<Foo>", "unknown key <Foo>"},
      {"<F0>", "unknown key <F0>"},
      {"<F01>", "unknown key <F01>"},
      {"<F11>", "unknown key <F11>"},
      {"<Alt-!>", "unknown key <Alt-!>"},
      {"<Alt->", "unknown key <Alt->"},
      {"<>", "unknown key <>"},
      {"ab<c", "'<' at position 3 opens no key name (write <lt> for the character <)"},
      {"x\x1b", "byte 1Bh at position 2 is no key"},
      {"\x7f", "byte 7Fh at position 1 is no key"},
      {"\xc3\xa9", "byte C3h at position 1 is no key"},
  };
  for (const Case& c : cases) {
    std::vector<ScriptedKey> keys;
    std::string error;
    EXPECT_FALSE(ParseKeyScript(c.text, keys, error)) << c.text;
    // Looks for the text anywhere in the message, so the parser may add further advice around it.
    EXPECT_NE(error.find(c.says), std::string::npos) << c.text << ": " << error;
  }
}

}  // namespace
}  // namespace host::frontends::headless
