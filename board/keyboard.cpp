/*
 * Keystrokes pass through a ring in arrival order, Push moving Tail and Take moving Head, with the
 * break flag and test counter kept apart.
 */
#include "board/keyboard.h"

namespace board::keyboard {
namespace {

Keystroke Buffer[BufferSlots];
int Head = 0;  // the next key taken
int Tail = 0;  // where the next key pushed goes
bool Break = false;
uint64_t KeyTestCount = 0;

int After(int slot) {
  return (slot + 1) % BufferSlots;
}

}  // namespace

void Reset() {
  Head = Tail = 0;
  Break = false;
}

bool Push(Keystroke key) {
  // With Head 0 and Tail 15, After gives 0 and the push is refused.
  if (After(Tail) == Head) return false;
  Buffer[Tail] = key;
  Tail = After(Tail);
  return true;
}

bool Available() {
  return Head != Tail;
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
  // The flag is set even when a full ring drops the character.
  Break = true;
  Push({CtrlBreakCharacter, CtrlCScanCode});
}

bool BreakPending() {
  return Break;
}
void ClearBreak() {
  Break = false;
}

void CountKeyTest() {
  ++KeyTestCount;
}
uint64_t KeyTests() {
  return KeyTestCount;
}

}  // namespace board::keyboard
