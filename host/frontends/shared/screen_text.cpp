#include "host/frontends/shared/screen_text.h"

#include "board/video.h"
#include "host/frontends/shared/cp437.h"
#include "host/utf8.h"

namespace host::frontends::shared {
namespace {

bool IsBlank(char32_t glyph) {
  return glyph == U' ' || glyph == U'\u00A0';
}

}  // namespace

std::string ScreenRowText(const uint8_t* video, int row0) {
  const uint8_t* cells = video + row0 * board::ScreenColumns * board::BytesPerCell;
  int length = board::ScreenColumns;
  while (length > 0 && IsBlank(cp437::GlyphOf(cells[(length - 1) * board::BytesPerCell]))) --length;
  std::string line;
  for (int column = 0; column < length; ++column)
    AppendUtf8(cp437::GlyphOf(cells[column * board::BytesPerCell]), line);
  return line;
}

std::vector<std::string> ScreenTextLines(const uint8_t* video) {
  std::vector<std::string> lines;
  size_t last_filled = 0;
  for (int row = 0; row < board::ScreenRows; ++row) {
    lines.push_back(ScreenRowText(video, row));
    if (!lines.back().empty()) last_filled = lines.size();
  }
  lines.resize(last_filled);
  return lines;
}

}  // namespace host::frontends::shared
