#include "platform/keyboard.h"

namespace platform::keyboard {
namespace {

Keystroke Buffer[BufferCapacity];
int Head = 0;
int Count = 0;
bool Break = false;
uint64_t KeyTestCount = 0;

}  // namespace

void Reset() {
  Head = Count = 0;
  Break = false;
}

bool Push(Keystroke key) {
  if (Count == BufferCapacity) return false;
  Buffer[(Head + Count) % BufferCapacity] = key;
  ++Count;
  return true;
}

bool Available() {
  return Count > 0;
}

Keystroke Take() {
  if (Count == 0) return {};
  Keystroke key = Buffer[Head];
  Head = (Head + 1) % BufferCapacity;
  --Count;
  return key;
}

void Flush() {
  Head = Count = 0;
}

void PressCtrlBreak() {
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

}  // namespace platform::keyboard
