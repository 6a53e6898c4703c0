// Code page 437, the PC's character set, as Unicode: every one of the 256 character codes the
// video memory can hold has a glyph twin, the control range 01h-1Fh included, since the video
// hardware draws those codes as pictures (a smiley, arrows) rather than obeying them.
// Also the reverse lookup the key decoder needs; host/utf8.h writes a glyph out.
#pragma once

#include <cstdint>
#include <optional>

namespace host::frontends::shared::cp437 {

// The glyph the video hardware draws for `code`; 00h shows as a blank.
char32_t GlyphOf(uint8_t code);

// The code whose glyph is `glyph`, if code page 437 has it.
std::optional<uint8_t> CodeOf(char32_t glyph);

}  // namespace host::frontends::shared::cp437
