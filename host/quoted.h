// A value from outside (an argument, a path, an environment variable) as an error message
// shows it: in single quotes, with every byte that could act on a terminal written as a C
// escape, and cut with "..." once it is long. Every message that echoes such a value uses it;
// what reaches the terminal from a library or a server goes through its sibling, TerminalSafe.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace host {

// Characters of a value a message shows before it cuts the rest; an escape counts as the
// characters it is written with.
constexpr size_t QuotedValueMaxChars = 100;
constexpr std::string_view QuotedValueCut = "...";

// `value` with \e (ESC), \n, \r, \t, \\ and \xNN for the other control bytes (C0, DEL, the
// C1 controls U+0080 to U+009F) and for bytes that are not UTF-8; valid UTF-8 text stays as
// it is. Cut after QuotedValueMaxChars, with QuotedValueCut.
std::string Escaped(std::string_view value);

// 'Escaped(value)': how a message names a value.
std::string Quoted(std::string_view value);

// Text from outside the program on its way to a terminal or a log, whole (a sound server's
// device names and messages, a library's errors, a message that holds them): the bytes that
// could act on a terminal written as Escaped writes them, everything else, a backslash
// included, as it is, and never cut. A message's Quoted values come through unchanged.
std::string TerminalSafe(std::string_view text);

}  // namespace host
