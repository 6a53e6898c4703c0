// A test's way in to video memory cell by cell: what a screen shows at a place. The program
// and the front ends read the memory whole; only tests ask for one cell.
#pragma once

#include <cstdint>

#include "board/video.h"

namespace board {

inline uint8_t CellCharacter(int column, int row) {  // 1-based
  return VideoMemory()[((row - 1) * ScreenColumns + (column - 1)) * 2];
}

inline uint8_t CellAttribute(int column, int row) {
  return VideoMemory()[((row - 1) * ScreenColumns + (column - 1)) * 2 + 1];
}

}  // namespace board
