// The page's keyboard events on their way to the PC's keyboard: each key the browser names
// (KeyboardEvent.key and its modifiers) is spelt as the bytes an xterm sends for it and read by
// the terminal's own key decoder, so a key reaches the program in the browser exactly as it
// does from a terminal. Pure: no I/O. Worker thread (the machine's).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/frontends/shared/key_decoder.h"

namespace host::frontends::web::browser_keys {

struct Modifiers {
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
};

// The bytes an xterm sends for the key the browser names `key`; empty for a key that sends
// nothing (a modifier alone, Caps Lock, a key this table does not know).
std::string TerminalBytesOf(std::string_view key, Modifiers modifiers);

// The keystrokes (or Ctrl-Break) of one key event; none for a key that sends nothing.
std::vector<shared::KeyEvent> KeyEventsOf(std::string_view key, Modifiers modifiers);

}  // namespace host::frontends::web::browser_keys
