/*
 * Feeds browser key names and modifier flags through KeyEventsOf and checks the PC key events that
 * come back. Each row of one table pairs an input with the events it must produce, built by small
 * helpers that fill in the character and scan code. Both the actual and the expected lists are
 * turned into text before they are compared, so a mismatch prints as readable key codes.
 */
#include "host/frontends/web/browser_keys.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/frontends/shared/pc_keys.h"

namespace host::frontends::web::browser_keys {
namespace {

namespace pc_keys = shared::pc_keys;
using shared::KeyEvent;

KeyEvent Key(uint8_t ascii, uint8_t scan) {
  return {KeyEvent::Kind::Keystroke, {ascii, scan}};
}
// Character 0 marks a key that has no character, leaving the scan code to identify it: Shift+Tab
// differs from Tab only in this byte.
KeyEvent Ext(uint8_t scan) {
  return Key(0, scan);
}

// Keystrokes become hex pairs, so 'x' with scan 0x2D gives "[78,2D]". A CtrlBreak event prints
// without its key bytes, so a difference in those would go unnoticed.
std::string Describe(const std::vector<KeyEvent>& events) {
  std::string text;
  char buffer[32];
  for (const KeyEvent& e : events) {
    if (e.kind == KeyEvent::Kind::CtrlBreak) {
      text += "[break]";
    } else {
      std::snprintf(buffer, sizeof buffer, "[%02X,%02X]", e.key.ascii, e.key.scan);
      text += buffer;
    }
  }
  // An empty list gets visible text, so a key that yields no event still reads clearly in a
  // failure message.
  return text.empty() ? "(nothing)" : text;
}

// The flags are positional: Ctrl, Alt, Shift. Reordering the fields of Modifiers would silently
// change what these constants mean.
constexpr Modifiers None{};
constexpr Modifiers Ctrl{true, false, false};
constexpr Modifiers Alt{false, true, false};
constexpr Modifiers Shift{false, false, true};

struct Case {
  const char* what;
  const char* key;  // as KeyboardEvent.key names it
  Modifiers modifiers;
  // Empty when the key must be ignored.
  std::vector<KeyEvent> expected;
};

// A key from the page reaches the PC's keyboard as the same key from a terminal does.
TEST(BrowserKeys, EachKeyIsTheTerminalsKeystroke) {
  // Non-ASCII keys are spelled as UTF-8 bytes: C3 BC is one character, expected as the single byte
  // 0x81.
  const Case cases[] = {
      {"a letter", "x", None, {Key('x', 0x2D)}},
      {"a capital (Shift is in the character)", "X", Shift, {Key('X', 0x2D)}},
      {"a digit", "1", None, {Key('1', 0x02)}},
      {"the space bar", " ", None, {Key(' ', 0x39)}},
      {"Enter", "Enter", None, {Key(pc_keys::EnterChar, pc_keys::EnterScan)}},
      {"Esc, at once", "Escape", None, {Key(pc_keys::EscChar, pc_keys::EscScan)}},
      {"Backspace", "Backspace", None, {Key(pc_keys::BackspaceChar, pc_keys::BackspaceScan)}},
      {"Tab", "Tab", None, {Key(pc_keys::TabChar, pc_keys::TabScan)}},
      {"Shift+Tab", "Tab", Shift, {Ext(pc_keys::TabScan)}},
      {"F1", "F1", None, {Ext(pc_keys::F1Scan)}},
      {"F5", "F5", None, {Ext(pc_keys::F1Scan + 4)}},
      {"F10", "F10", None, {Ext(pc_keys::F10Scan)}},
      {"F12", "F12", None, {Ext(pc_keys::F12Scan)}},
      {"Up", "ArrowUp", None, {Ext(pc_keys::UpScan)}},
      {"Left", "ArrowLeft", None, {Ext(pc_keys::LeftScan)}},
      {"Home", "Home", None, {Ext(pc_keys::HomeScan)}},
      {"Page Down", "PageDown", None, {Ext(pc_keys::PgDnScan)}},
      {"Insert", "Insert", None, {Ext(pc_keys::InsScan)}},
      {"Delete", "Delete", None, {Ext(pc_keys::DelScan)}},
      {"Ctrl+C, the terminal's Ctrl-Break", "c", Ctrl, {{KeyEvent::Kind::CtrlBreak, {}}}},
      {"Ctrl+@ types NUL", "2", Ctrl, {Ext(pc_keys::CtrlAtScan)}},
      {"Alt+letter", "x", Alt, {Ext(0x2D)}},
      {"Alt+digit", "1", Alt, {Ext(0x78)}},
      {"Ctrl+Break (the browser's Cancel)", "Cancel", Ctrl, {{KeyEvent::Kind::CtrlBreak, {}}}},
      {"Ctrl+Pause", "Pause", Ctrl, {{KeyEvent::Kind::CtrlBreak, {}}}},
      {"a character of code page 437", "\xC3\xBC", None, {Key(0x81, pc_keys::NoScan)}},
      {"a character code page 437 lacks", "\xE2\x82\xAC", None, {}},
      {"a modifier alone", "Shift", Shift, {}},
      {"Caps Lock", "CapsLock", None, {}},
      {"a key no table knows", "AudioVolumeUp", None, {}},
  };
  // EXPECT_EQ does not stop the test, so one run reports every failing row, labelled by its what
  // text.
  for (const Case& c : cases)
    EXPECT_EQ(Describe(KeyEventsOf(c.key, c.modifiers)), Describe(c.expected)) << c.what;
}

}  // namespace
}  // namespace host::frontends::web::browser_keys
