// The 80x25 colour text video memory at B800:0000: 2000 cells of a code page 437 character
// byte and an attribute byte. Showing an image replaces all of it in one copy.
#pragma once

#include <cstddef>
#include <cstdint>

namespace board {

constexpr int ScreenColumns = 80;
constexpr int ScreenRows = 25;
constexpr uint16_t VideoSegment = 0xB800;
constexpr int BytesPerCell = 2;  // the character, then its attribute
constexpr size_t ScreenImageBytes = ScreenColumns * ScreenRows * BytesPerCell;

uint8_t* VideoMemory();
// Copies a whole image; the cursor and the console's attribute stay as they were.
void ShowImage(const uint8_t* image);

}  // namespace board
