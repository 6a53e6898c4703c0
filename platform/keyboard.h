// The keyboard as the BIOS buffers it: keystrokes of an ASCII byte and a scan code, an
// extended key having ASCII 0, and the Ctrl-Break flag. Front ends push; the console takes.
// A full buffer drops the keystroke, as the BIOS does (it beeps).
#pragma once

#include <cstdint>

namespace platform::keyboard {

constexpr int BufferCapacity = 64;
constexpr uint8_t CtrlBreakCharacter = 3;
constexpr uint8_t CtrlCScanCode = 0x2E;

struct Keystroke {
  uint8_t ascii = 0;
  uint8_t scan = 0;
};

void Reset();
bool Push(Keystroke key);
bool Available();
Keystroke Take();
void Flush();

// Ctrl-Break: raises the flag the console checks and buffers the key as character 3.
void PressCtrlBreak();
bool BreakPending();
void ClearBreak();

// The program's tests for a waiting key (the console's KeyPressed), counted and never reset:
// a front end that compares two counts tells a program polling for input from one that
// computes or pauses.
void CountKeyTest();
uint64_t KeyTests();

}  // namespace platform::keyboard
