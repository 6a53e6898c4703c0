#include "host/frontends/terminal/status_rows.h"

#include <algorithm>
#include <cstddef>
#include <cwchar>
#include <string_view>

#include "host/utf8.h"

namespace host::frontends::terminal {
namespace {

// `text`'s first character: its bytes (a valid UTF-8 one whole, else one byte) and the
// columns the terminal gives it, as curses counts them: two for a wide one (a CJK name of a
// device, as a server in such a locale gives it), none for a combining mark, and one for
// whatever the locale cannot tell.
struct Character {
  size_t bytes;
  size_t columns;
};
Character CharacterAt(std::string_view text) {
  char32_t code = 0;
  int length = Utf8CharacterAt(text, code);
  if (length <= 0) return {1, 1};
  int columns = wcwidth(static_cast<wchar_t>(code));
  return {static_cast<size_t>(length), columns < 0 ? 1u : static_cast<size_t>(columns)};
}

// How many bytes of `text` fit in `columns` columns; the marks that combine with the last
// character that fits go with it. The first character goes whatever its width, so that a row
// narrower than a wide character still moves on.
size_t BytesOf(std::string_view text, size_t columns) {
  size_t at = 0;
  while (at < text.size()) {
    Character next = CharacterAt(text.substr(at));
    if (next.columns > columns && at > 0) break;
    columns -= std::min(next.columns, columns);
    at += next.bytes;
  }
  return at;
}

}  // namespace

std::vector<std::string> StatusRows(const std::string& text, int columns, int rows) {
  std::vector<std::string> laid;
  if (columns <= 0 || rows <= 0 || text.empty()) return laid;
  const auto width = static_cast<size_t>(columns);
  std::string_view rest = text;
  while (!rest.empty() && laid.size() < static_cast<size_t>(rows)) {
    bool last = laid.size() + 1 == static_cast<size_t>(rows);
    size_t fits = BytesOf(rest, width);
    if (last || fits == rest.size()) {
      laid.emplace_back(rest.substr(0, fits));
      break;
    }
    // Broken at the last blank within the row, which goes with neither row; a row with none
    // is cut where it ends.
    size_t blank = rest.substr(0, fits + 1).rfind(' ');
    size_t cut = blank == std::string_view::npos || blank == 0 ? fits : blank;
    laid.emplace_back(rest.substr(0, cut));
    rest.remove_prefix(cut);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  }
  return laid;
}

}  // namespace host::frontends::terminal
