#include "board/memory.h"

#include <cstring>

namespace board {
namespace {

uint8_t Memory[MemorySize];
// Memory starts out zero, and its pages are the host's only once written: a clear before the
// first write would touch all of them for nothing. Any pointer handed out may be written.
bool Untouched = true;

// The mask works because the size is a power of two: FFFF:0010 is linear 100000h and lands on 0.
uint32_t Wrap(uint32_t linear) {
  return linear & (MemorySize - 1);
}  // the 8086 wraps at 1 MiB

}  // namespace

uint8_t* MemoryAt(uint32_t linear) {
  Untouched = false;
  return &Memory[Wrap(linear)];
}

uint8_t PeekByte(uint16_t segment, uint16_t offset) {
  return Memory[Wrap(LinearAddress(segment, offset))];
}

// The offset wraps within its segment: a word at FFFFh takes its high byte from offset 0.
uint16_t PeekWord(uint16_t segment, uint16_t offset) {
  return static_cast<uint16_t>(PeekByte(segment, offset) |
                               PeekByte(segment, static_cast<uint16_t>(offset + 1)) << 8);
}

uint32_t PeekDword(uint16_t segment, uint16_t offset) {
  return PeekWord(segment, offset) |
         static_cast<uint32_t>(PeekWord(segment, static_cast<uint16_t>(offset + 2))) << 16;
}

void PokeByte(uint16_t segment, uint16_t offset, uint8_t value) {
  Untouched = false;
  Memory[Wrap(LinearAddress(segment, offset))] = value;
}

void PokeWord(uint16_t segment, uint16_t offset, uint16_t value) {
  PokeByte(segment, offset, static_cast<uint8_t>(value & 0xFF));
  PokeByte(segment, static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(value >> 8));
}

void PokeDword(uint16_t segment, uint16_t offset, uint32_t value) {
  PokeWord(segment, offset, static_cast<uint16_t>(value & 0xFFFF));
  PokeWord(segment, static_cast<uint16_t>(offset + 2), static_cast<uint16_t>(value >> 16));
}

void ClearMemory() {
  if (!Untouched) std::memset(Memory, 0, sizeof Memory);
  Untouched = true;
}

}  // namespace board
