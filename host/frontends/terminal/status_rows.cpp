#include "host/frontends/terminal/status_rows.h"

#include <cstddef>
#include <string_view>

#include "host/utf8.h"

namespace host::frontends::terminal {
namespace {

// The bytes of `text`'s first character: a valid UTF-8 one whole, else one byte.
size_t CharacterBytes(std::string_view text) {
  char32_t code = 0;
  int length = Utf8CharacterAt(text, code);
  return length > 0 ? static_cast<size_t>(length) : 1;
}

// How many bytes of `text` its first `characters` characters take.
size_t BytesOf(std::string_view text, size_t characters) {
  size_t at = 0;
  for (; at < text.size() && characters > 0; --characters) at += CharacterBytes(text.substr(at));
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
