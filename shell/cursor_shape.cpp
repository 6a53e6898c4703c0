#include "shell/cursor_shape.h"

#include "board/bios.h"

namespace shell {

void SetCursorShape(uint16_t Shape, uint16_t& Saved) {
  // Copy first: at exit Shape and Saved are the same variable, and the value passed in is
  // the one to set.
  uint16_t shape = Shape;
  Saved = board::bios::CursorShape();
  board::bios::Registers regs;
  regs.ax = static_cast<uint16_t>(board::bios::SetCursorShapeFunction << 8);
  regs.cx = shape;
  board::bios::VideoService(regs);
}

}  // namespace shell
