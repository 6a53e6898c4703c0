// The host's status laid out on the terminal's rows below the PC's screen: one row cut to the
// width, or, where there are more, wrapped at blanks onto them, so that a long reason shows
// whole. Pure text layout, in the terminal's columns (a wide character takes two, as curses
// draws it, in a UTF-8 locale); drawing it is the painter's job.
#pragma once

#include <string>
#include <vector>

namespace host::frontends::terminal {

// `text` on at most `rows` rows of at most `columns` columns each: on one row, as much of it
// as fits; on more, broken at blanks (a word longer than a row is cut where the row ends), the
// last row taking as much of the rest as fits. Nothing for no row or no column.
std::vector<std::string> StatusRows(const std::string& text, int columns, int rows);

}  // namespace host::frontends::terminal
