#include "runtime/console.h"

#include <cstring>
#include <string>

#include "board/bios.h"
#include "board/cpu.h"
#include "board/keyboard.h"
#include "board/machine.h"
#include "board/spend.h"
#include "board/video.h"
#include "runtime/number_format.h"

namespace runtime {
namespace {

// What the library takes from the machine below it.
namespace bios = board::bios;
namespace keyboard = board::keyboard;
using board::BreakExitCode;
using board::ConsoleCallTicks;
using board::CurrentFrontEnd;
using board::FrontEnd;
using board::Halt;
using board::KeyPollTicks;
using board::KeyWaitPause;
using board::NextEventTime;
using board::ScreenColumns;
using board::ScreenRows;
using board::Spend;
using board::TakeInterrupts;
using board::TicksFromMs;
using board::VideoMemory;

constexpr uint8_t StartAttribute = 0x07;  // light grey on black
constexpr uint8_t ForegroundMask = 0x0F;
constexpr uint8_t BackgroundMask = 0x70;
constexpr uint8_t BlinkBit = 0x80;
constexpr int BlinkColour = 0x10;  // TextColor(c + 16) asks for blinking c
constexpr char Blank = ' ';
constexpr char CarriageReturn = '\r';
constexpr char LineFeed = '\n';
constexpr char BackspaceChar = '\b';
constexpr char BellChar = '\a';

uint8_t Attribute = StartAttribute;
bool BreakChecking = true;
uint8_t PendingScanCode = 0;  // second half of an extended key, returned by the next read
// Moves with every call that changed the screen or the console's state, or that did more than
// that (a key read or test, a wait), the cursor's place apart: RepeatUntil looks at it.
uint64_t Changes = 0;

int Column() {
  return bios::CursorColumn();
}  // 0-based, as the BIOS keeps them
int Row() {
  return bios::CursorRow();
}

void PlaceCursor(int column0, int row0) {
  bios::Registers regs;
  regs.ax = static_cast<uint16_t>(bios::SetCursorPositionFunction << 8);
  regs.dx = static_cast<uint16_t>((row0 << 8) | column0);
  bios::VideoService(regs);
}

// A Ctrl-Break while checking is on ends the program at the next key read or text output.
void CheckForBreak() {
  if (BreakChecking && keyboard::BreakPending()) {
    keyboard::ClearBreak();
    keyboard::Flush();
    Halt(BreakExitCode);
  }
}

void ScrollUp() {
  ++Changes;
  uint8_t* video = VideoMemory();
  constexpr size_t RowBytes = ScreenColumns * 2;
  std::memmove(video, video + RowBytes, RowBytes * (ScreenRows - 1));
  uint8_t* last = video + RowBytes * (ScreenRows - 1);
  for (int c = 0; c < ScreenColumns; ++c) {
    last[c * 2] = Blank;
    last[c * 2 + 1] = Attribute;
  }
}

// Puts one character without the call's own cost: the caller has paid it.
void PutChar(char ch, int& column0, int& row0) {
  switch (ch) {
    case CarriageReturn:
      column0 = 0;
      return;
    case LineFeed:
      ++row0;
      break;
    case BackspaceChar:
      if (column0 > 0) --column0;
      return;
    case BellChar:
      return;
    default: {
      uint8_t* cell = VideoMemory() + (row0 * ScreenColumns + column0) * 2;
      if (cell[0] != static_cast<uint8_t>(ch) || cell[1] != Attribute) ++Changes;
      cell[0] = static_cast<uint8_t>(ch);
      cell[1] = Attribute;
      if (++column0 == ScreenColumns) {
        column0 = 0;
        ++row0;
      }
    }
  }
  if (row0 == ScreenRows) {
    ScrollUp();
    row0 = ScreenRows - 1;
  }
}

void WriteRaw(std::string_view text) {
  Spend(ConsoleCallTicks);
  CheckForBreak();
  int column0 = Column();
  int row0 = Row();
  for (char ch : text) PutChar(ch, column0, row0);
  PlaceCursor(column0, row0);
}

// Waits for the keyboard without spinning: the front end blocks or jumps the clock.
void IdleUntilKey() {
  if (!keyboard::Available() && CurrentFrontEnd().settle) CurrentFrontEnd().settle(KeyWaitPause);
  while (!keyboard::Available()) {
    const FrontEnd& fe = CurrentFrontEnd();
    if (fe.idle == nullptr) Halt(NoKeyboardExitCode, "quorvantelbrix: no keyboard attached");
    fe.idle(NextEventTime());
    TakeInterrupts();
    CheckForBreak();
  }
}

}  // namespace

void StartConsole() {
  // A graphics mode is left for 80x25 colour text; the text modes are kept.
  uint8_t mode = bios::VideoMode();
  if (mode > bios::LastColourTextMode && mode != bios::MonochromeTextMode) {
    bios::Registers regs;
    regs.ax = static_cast<uint16_t>(bios::SetModeFunction << 8 | bios::ColourTextMode);
    bios::VideoService(regs);
  }
  Attribute = StartAttribute;
  BreakChecking = true;
  PendingScanCode = 0;
  ++Changes;
}

void ClearScreen() {
  ++Changes;
  Spend(ConsoleCallTicks);
  uint8_t* video = VideoMemory();
  for (int i = 0; i < ScreenColumns * ScreenRows; ++i) {
    video[i * 2] = Blank;
    video[i * 2 + 1] = Attribute;
  }
  PlaceCursor(0, 0);
}

void GotoXY(int column, int row) {
  Spend(ConsoleCallTicks);
  if (column < 1 || column > ScreenColumns || row < 1 || row > ScreenRows) return;
  PlaceCursor(column - 1, row - 1);
}

int WhereX() {
  return Column() + 1;
}
int WhereY() {
  return Row() + 1;
}

void TextColor(int colour) {
  ++Changes;
  // Colours above 15 set the blink bit, as the classic library does.
  Attribute = static_cast<uint8_t>((Attribute & BackgroundMask) | (colour & ForegroundMask) |
                                   ((colour & BlinkColour) ? BlinkBit : 0));
}

void TextBackground(int colour) {
  ++Changes;
  Attribute = static_cast<uint8_t>((Attribute & (ForegroundMask | BlinkBit)) |
                                   ((colour << 4) & BackgroundMask));
}

void WriteText(std::string_view text) {
  WriteRaw(text);
}

void WriteLine(std::string_view text) {
  std::string line(text);
  line += CarriageReturn;
  line += LineFeed;
  WriteRaw(line);
}

void WriteChar(char c) {
  WriteRaw(std::string_view(&c, 1));
}

void WriteInteger(long value) {
  WriteRaw(std::to_string(value));
}

void WriteFixed(long double value, int width, int decimals) {
  WriteRaw(FormatFixed(value, width, decimals));
}

char ReadKey() {
  ++Changes;
  Spend(ConsoleCallTicks);
  CheckForBreak();
  if (PendingScanCode != 0) {
    char scan = static_cast<char>(PendingScanCode);
    PendingScanCode = 0;
    return scan;
  }
  IdleUntilKey();
  keyboard::Keystroke key = keyboard::Take();
  if (key.ascii == keyboard::CtrlBreakCharacter) keyboard::ClearBreak();
  if (key.ascii == 0) {
    PendingScanCode = key.scan;
    return 0;
  }
  return static_cast<char>(key.ascii);
}

bool KeyPressed() {
  ++Changes;
  keyboard::CountKeyTest();
  Spend(KeyPollTicks);
  return PendingScanCode != 0 || keyboard::Available();
}

void Delay(int delay_ms) {
  ++Changes;
  Spend(ConsoleCallTicks);
  if (delay_ms > 0 && CurrentFrontEnd().settle) CurrentFrontEnd().settle(delay_ms);
  if (delay_ms > 0) Spend(TicksFromMs(static_cast<uint64_t>(delay_ms)));
}

void SetCheckBreak(bool on) {
  ++Changes;
  BreakChecking = on;
}

void RepeatUntil(void (*pass)(), bool (*done)()) {
  for (;;) {
    const uint64_t changes = Changes;
    const uint64_t activity = board::ActivityMark();
    const int column0 = Column();
    const int row0 = Row();
    const board::Ticks start = board::Now();
    pass();
    if (done()) return;
    // The pass left all as it found it, and only the clock moved: from here each pass is this
    // one again, until the clock reaches an event or a service.
    if (Changes == changes && board::ActivityMark() == activity && Column() == column0 &&
        Row() == row0)
      board::SpendQuietRepeats(board::Now() - start, UINT64_MAX);
  }
}

}  // namespace runtime
