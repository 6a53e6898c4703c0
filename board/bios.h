// The PC BIOS as the program sees it: the data area at 0040:0000 (cursor position and shape,
// the tick count), the machine's own timer service at vector 08h, and video service 10h for
// the cursor. Not modelled: video modes other than 80x25 colour text, pages other than 0.
#pragma once

#include <cstdint>

namespace board::bios {

constexpr uint16_t DataSegment = 0x0040;
constexpr uint16_t VideoModeOffset = 0x0049;
constexpr uint16_t ColumnsOffset = 0x004A;
constexpr uint16_t CursorPositionOffset = 0x0050;  // page 0: column byte, then row byte (0-based)
constexpr uint16_t CursorShapeOffset = 0x0060;     // start line in the high byte, end in the low
constexpr uint16_t TickCountOffset = 0x006C;
constexpr uint16_t MidnightFlagOffset = 0x0070;

constexpr uint16_t ColourTextCursor = 0x0607;  // lines 6 to 7 of an 8-line colour cell
constexpr uint16_t HiddenCursor = 0x2000;
constexpr uint16_t CursorHiddenBit = 0x2000;
constexpr uint8_t ColourTextMode = 3;
constexpr uint8_t MonochromeTextMode = 7;
constexpr uint8_t LastColourTextMode = 3;  // modes 0 to 3 are text modes
constexpr uint32_t TicksPerDay = 0x1800B0;

constexpr uint8_t SetModeFunction = 0x00;
constexpr uint8_t SetCursorShapeFunction = 0x01;
constexpr uint8_t SetCursorPositionFunction = 0x02;
constexpr uint8_t GetCursorFunction = 0x03;

struct Registers {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
};

// Fills the data area as the power-on self test leaves it.
void PowerOn();

// Vector 08h at power-on: counts BIOS ticks at 0040:006C and acknowledges the interrupt.
void TimerService();

// INT 10h: AH=00h sets video mode AL (only 80x25 colour text, 3, is modelled: any mode
// clears the screen to grey on black and homes the cursor); AH=01h sets the cursor shape from CX;
// AH=02h sets the position from DH (row) and DL (column); AH=03h returns the shape in CX and the
// position in DX.
void VideoService(Registers& regs);

uint8_t VideoMode();
uint16_t CursorShape();
int CursorColumn();  // 0-based
int CursorRow();     // 0-based
uint32_t TickCount();

}  // namespace board::bios
