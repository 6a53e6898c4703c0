// The text console library the menus and the tuning session use: cursor, colours, writes of
// text and numbers into video memory, key reads, millisecond waits and Ctrl-Break checking.
// Positions are 1-based (column, row). Writes beyond column 80 or row 25 wrap and scroll.
#pragma once

#include <cstdint>
#include <string_view>

namespace runtime {

// Starts the library: attribute 07h, cursor where the BIOS has it, Ctrl-Break checking on.
void StartConsole();

void ClearScreen();
void GotoXY(int column, int row);
int WhereX();
int WhereY();
// The colours the program draws in, by the console's numbers.
constexpr int Black = 0;
constexpr int Blue = 1;
constexpr int White = 15;

void TextColor(int colour);       // 0..15, bits 0-3 of the attribute
void TextBackground(int colour);  // 0..7, bits 4-6 of the attribute

void WriteText(std::string_view text);
void WriteLine(std::string_view text);  // text, then a line break
void WriteChar(char c);
void WriteInteger(long value);
// Right-aligned in `width` with leading blanks, `decimals` places, rounded to nearest.
void WriteFixed(long double value, int width, int decimals);

// Exit code when a key wait finds no keyboard to wait on (a front end that gives none): a
// fault in how the machine was put together, said apart from a Ctrl-Break.
constexpr int NoKeyboardExitCode = 69;

// Waits without limit and without echo; an extended key comes as 0, then its scan code.
// Halts with NoKeyboardExitCode when the front end gives no keyboard to wait on.
char ReadKey();
bool KeyPressed();
void Delay(int delay_ms);

void SetCheckBreak(bool on);

// Runs `pass` and then asks `done`, until it answers true: do pass(); while (!done()). For a
// loop that waits on what an interrupt handler changes, redrawing as it goes: `pass` makes
// console calls only and keeps no state of its own, and `done` only reads memory. A pass that
// changed nothing on the screen or in the console, and during which no interrupt came and
// the front end was not serviced, would repeat itself exactly up to the next event: while the
// board fast-forwards, those repeats are not run, their machine time is spent at once.
void RepeatUntil(void (*pass)(), bool (*done)());

}  // namespace runtime
