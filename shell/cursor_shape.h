// The text cursor's shape through the BIOS: the word at 0040:0060 is the shape in force, and
// video service 10h function 01h sets a new one. 2000h hides the cursor.
#pragma once

#include <cstdint>

namespace shell {

constexpr uint16_t HiddenCursorShape = 0x2000;

// Saves the shape in force into `Saved`, then sets `Shape`.
void SetCursorShape(uint16_t Shape, uint16_t& Saved);

}  // namespace shell
