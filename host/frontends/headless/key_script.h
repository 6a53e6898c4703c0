// The keys of a run without a terminal, written as text: each printable ASCII character is
// the key that types it, and a name in angle brackets stands for a key a string cannot hold
// ("<Esc>", "<F1>", "<Alt-x>", "<Ctrl-Break>"). Pure: parses, delivers nothing. Line breaks
// are ignored, so a file of keys may end with one or spread its keys over lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/frontends/shared/key_decoder.h"

namespace host::frontends::headless {

using ScriptedKey = shared::KeyEvent;

// The keys `text` stands for, in order; false with a one-line reason (without the name of
// where the text came from, which the caller knows). A reason names a position counted from
// `first_position` for the text's first byte (a piece of a longer script starts further on).
bool ParseKeyScript(std::string_view text, std::vector<ScriptedKey>& keys, std::string& error,
                    size_t first_position = 1);

}  // namespace host::frontends::headless
