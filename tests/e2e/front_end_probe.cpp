// A small program for the virtual PC that shows what the terminal front end delivers, for the
// end-to-end tests to read back: each key read, as the console returns it (an extended key as
// 00 and its scan code), numbered; the cursor visible after the text, or hidden on "h"; the
// control-range glyphs and a blinking cell. "q" ends it with status 0.
#include <cstdio>
#include <string>

#include "board/bios.h"
#include "board/machine.h"
#include "board/video.h"
#include "host/frontends/terminal/terminal.h"
#include "runtime/console.h"

namespace {

constexpr int KeyRow = 2;
constexpr int GlyphRow = 4;
constexpr int BlinkRow = 5;
constexpr int LineWidth = 40;
constexpr uint8_t BlinkingWhiteOnBlue = 0x9F;
constexpr uint8_t PlainGrey = 0x07;
constexpr uint8_t FirstControlCode = 0x01;
constexpr uint8_t LastControlCode = 0x1F;
constexpr int UsageExitCode = 2;

void SetCursorShape(uint16_t shape) {
  board::bios::Registers regs;
  regs.ax = static_cast<uint16_t>(board::bios::SetCursorShapeFunction << 8);
  regs.cx = shape;
  board::bios::VideoService(regs);
}

void PutCell(int column, int row, uint8_t code, uint8_t attribute) {
  uint8_t* cell = board::VideoMemory() + ((row - 1) * board::ScreenColumns + column - 1) * 2;
  cell[0] = code;
  cell[1] = attribute;
}

void ShowKey(int number, const std::string& bytes) {
  runtime::GotoXY(1, KeyRow);
  runtime::WriteText(std::string(LineWidth, ' '));
  runtime::GotoXY(1, KeyRow);
  runtime::WriteText("key " + std::to_string(number) + ": " + bytes);
}

std::string Hex(char c) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", static_cast<unsigned char>(c));
  return text;
}

void ProbeMain() {
  runtime::StartConsole();
  runtime::SetCheckBreak(false);
  runtime::ClearScreen();
  runtime::WriteText("Front end probe");
  for (uint8_t code = FirstControlCode; code <= LastControlCode; ++code)
    PutCell(code, GlyphRow, code, PlainGrey);
  PutCell(1, BlinkRow, 'B', BlinkingWhiteOnBlue);
  ShowKey(0, "");
  for (int number = 1;; ++number) {
    char key = runtime::ReadKey();
    if (key == 'q') break;
    if (key == 'h') SetCursorShape(board::bios::HiddenCursor);
    if (key == 's') SetCursorShape(board::bios::ColourTextCursor);
    std::string bytes = Hex(key);
    if (key == 0) bytes += " " + Hex(runtime::ReadKey());
    ShowKey(number, bytes);
  }
  runtime::ClearScreen();
  runtime::WriteLine("probe done");
  board::Halt(0);
}

}  // namespace

int main() {
  board::PowerOnMachine();
  std::string error;
  if (!host::frontends::terminal::Start(error, nullptr)) {
    std::fprintf(stderr, "front_end_probe: %s\n", error.c_str());
    return UsageExitCode;
  }
  return board::RunMachine(ProbeMain);
}
