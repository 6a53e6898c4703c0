/*
 * Holds keystrokes in a ring, put in at Tail and taken at Head, beside a break flag that Flush
 * leaves as it is.
 */
#include "board/keyboard.h"

namespace board::keyboard {
namespace {

using keyboard_detail::Head;
using keyboard_detail::Tail;

Keystroke Buffer[BufferSlots];
bool Break = false;

int After(int slot) {
  return (slot + 1) % BufferSlots;
}

}  // namespace

int keyboard_detail::Head = 0;
int keyboard_detail::Tail = 0;
uint64_t keyboard_detail::KeyTestCount = 0;

void Reset() {
  Head = Tail = 0;
  Break = false;
}

bool Push(Keystroke key) {
  // One slot stays empty, so Head == Tail can only mean no keys.
  if (After(Tail) == Head) return false;
  Buffer[Tail] = key;
  Tail = After(Tail);
  return true;
}

Keystroke Take() {
  if (Head == Tail) return {};
  Keystroke key = Buffer[Head];
  Head = After(Head);
  return key;
}

void Flush() {
  Head = Tail;
}

void PressCtrlBreak() {
  Break = true;
  // A full buffer drops this key, but the break stays pending.
  Push({CtrlBreakCharacter, CtrlCScanCode});
}

bool BreakPending() {
  return Break;
}
void ClearBreak() {
  Break = false;
}

}  // namespace board::keyboard
