#include "board/bios.h"

#include "board/cpu.h"
#include "board/devices/interrupt_controller.h"
#include "board/memory.h"
#include "board/port_bus.h"
#include "board/spend.h"
#include "board/video.h"

namespace board::bios {
namespace {

constexpr uint8_t PowerOnAttribute = 0x07;
// The firmware knows the PC's own interrupt controller at its fixed command port.
constexpr uint16_t PicCommandPort = 0x20;

}  // namespace

void PowerOn() {
  PokeByte(DataSegment, VideoModeOffset, ColourTextMode);
  PokeWord(DataSegment, ColumnsOffset, 80);
  PokeWord(DataSegment, CursorPositionOffset, 0);
  PokeWord(DataSegment, CursorShapeOffset, ColourTextCursor);
  PokeDword(DataSegment, TickCountOffset, 0);
  PokeByte(DataSegment, MidnightFlagOffset, 0);
  Registers regs;
  regs.ax = static_cast<uint16_t>(SetModeFunction << 8 | ColourTextMode);
  VideoService(regs);
  SetVector(TimerVector, TimerService);
}

void TimerService() {
  uint32_t ticks = PeekDword(DataSegment, TickCountOffset) + 1;
  if (ticks >= TicksPerDay) {
    ticks = 0;
    PokeByte(DataSegment, MidnightFlagOffset, 1);
  }
  PokeDword(DataSegment, TickCountOffset, ticks);
  PortOut(PicCommandPort, pic::NonSpecificEoi);
}

void VideoService(Registers& regs) {
  Spend(BiosCallTicks);
  uint8_t function = static_cast<uint8_t>(regs.ax >> 8);
  switch (function) {
    case SetModeFunction: {
      uint8_t* video = MemoryAt(LinearAddress(VideoSegment, 0));
      for (size_t cell = 0; cell < ScreenImageBytes; cell += 2) {
        video[cell] = ' ';
        video[cell + 1] = PowerOnAttribute;
      }
      PokeByte(DataSegment, VideoModeOffset, ColourTextMode);
      PokeWord(DataSegment, CursorPositionOffset, 0);
      break;
    }
    case SetCursorShapeFunction:
      PokeWord(DataSegment, CursorShapeOffset, regs.cx);
      break;
    case SetCursorPositionFunction:
      PokeByte(DataSegment, CursorPositionOffset, static_cast<uint8_t>(regs.dx & 0xFF));
      PokeByte(DataSegment, CursorPositionOffset + 1, static_cast<uint8_t>(regs.dx >> 8));
      break;
    case GetCursorFunction:
      regs.cx = PeekWord(DataSegment, CursorShapeOffset);
      regs.dx = PeekWord(DataSegment, CursorPositionOffset);
      break;
    default:
      break;
  }
  TakeInterrupts();
}

uint8_t VideoMode() {
  return PeekByte(DataSegment, VideoModeOffset);
}
uint16_t CursorShape() {
  return PeekWord(DataSegment, CursorShapeOffset);
}
int CursorColumn() {
  return PeekByte(DataSegment, CursorPositionOffset);
}
int CursorRow() {
  return PeekByte(DataSegment, CursorPositionOffset + 1);
}
uint32_t TickCount() {
  return PeekDword(DataSegment, TickCountOffset);
}

}  // namespace board::bios
