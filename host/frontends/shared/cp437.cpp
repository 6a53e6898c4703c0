#include "host/frontends/shared/cp437.h"

#include <array>
#include <string_view>

namespace host::frontends::shared::cp437 {
namespace {

constexpr size_t CodesPerRow = 16;
constexpr size_t RowCount = 16;

// One row per high nibble, as code page charts print it. 00h is a blank (the hardware draws
// nothing for it) and FFh the no-break space.
constexpr std::u32string_view Rows[RowCount] = {
    U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼", U"►◄↕‼¶§▬↨↑↓→←∟↔▲▼",  U" !\"#$%&'()*+,-./", U"0123456789:;<=>?",
    U"@ABCDEFGHIJKLMNO", U"PQRSTUVWXYZ[\\]^_", U"`abcdefghijklmno",  U"pqrstuvwxyz{|}~⌂",
    U"ÇüéâäàåçêëèïîìÄÅ", U"ÉæÆôöòûùÿÖÜ¢£¥₧ƒ",  U"áíóúñÑªº¿⌐¬½¼¡«»",  U"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐",
    U"└┴┬├─┼╞╟╚╔╩╦╠═╬╧", U"╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀",  U"αßΓπΣσµτΦΘΩδ∞φε∩",  U"≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0",
};

constexpr std::array<char32_t, RowCount * CodesPerRow> BuildGlyphs() {
  std::array<char32_t, RowCount * CodesPerRow> glyphs{};
  for (size_t row = 0; row < RowCount; ++row)
    for (size_t i = 0; i < CodesPerRow; ++i) glyphs[row * CodesPerRow + i] = Rows[row][i];
  return glyphs;
}

constexpr bool EveryRowFull() {
  for (std::u32string_view row : Rows)
    if (row.size() != CodesPerRow) return false;
  return true;
}
static_assert(EveryRowFull(), "each row of the chart holds 16 glyphs");

constexpr std::array<char32_t, RowCount* CodesPerRow> Glyphs = BuildGlyphs();

}  // namespace

char32_t GlyphOf(uint8_t code) {
  return Glyphs[code];
}

std::optional<uint8_t> CodeOf(char32_t glyph) {
  // Code 00h shares its blank with 20h; the blank is 20h.
  for (size_t code = 1; code < Glyphs.size(); ++code)
    if (Glyphs[code] == glyph) return static_cast<uint8_t>(code);
  return std::nullopt;
}

}  // namespace host::frontends::shared::cp437
