// The keyboard as the BIOS buffers it: keystrokes of an ASCII byte and a scan code, an
// extended key having ASCII 0, and the Ctrl-Break flag. Front ends push; the console takes.
// The buffer is the BIOS's ring of 16 words with one always kept free, so it holds 15 keys;
// a keystroke that does not fit is dropped, as the BIOS drops it (it beeps; no beep here).
#pragma once

#include <cstdint>

namespace board::keyboard {

// The BIOS data area's ring (0040:001E to 0040:003D): head and tail equal mean empty, so a
// full ring is one whose tail is one word behind its head.
constexpr int BufferSlots = 16;
constexpr int BufferCapacity = BufferSlots - 1;
constexpr uint8_t CtrlBreakCharacter = 3;
constexpr uint8_t CtrlCScanCode = 0x2E;

struct Keystroke {
  uint8_t ascii = 0;
  uint8_t scan = 0;
};

// What the program's polling for a key reads, tens of thousands of times a second, so that
// those reads are inline. Written by keyboard.cpp alone.
namespace keyboard_detail {
extern int Head;  // the next key taken
extern int Tail;  // where the next key pushed goes
extern uint64_t KeyTestCount;
}  // namespace keyboard_detail

void Reset();
// False when the buffer is full and the keystroke is dropped.
bool Push(Keystroke key);
inline bool Available() {
  return keyboard_detail::Head != keyboard_detail::Tail;
}
Keystroke Take();
void Flush();

// Ctrl-Break: raises the flag the console checks and buffers the key as character 3.
void PressCtrlBreak();
bool BreakPending();
void ClearBreak();

// The program's tests for a waiting key (the console's KeyPressed), counted and never reset:
// a front end that compares two counts tells a program polling for input from one that
// computes or pauses.
inline void CountKeyTest() {
  ++keyboard_detail::KeyTestCount;
}
inline uint64_t KeyTests() {
  return keyboard_detail::KeyTestCount;
}

}  // namespace board::keyboard
