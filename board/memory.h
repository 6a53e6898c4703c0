// The first megabyte of real-mode memory, addressed as segment:offset. It holds the BIOS data
// area at 0040:0000 and the colour text video memory at B800:0000; the front ends read both.
// The interrupt vectors are kept apart (cpu.h): they point at host functions, not far addresses.
#pragma once

#include <cstdint>

namespace board {

constexpr uint32_t MemorySize = 0x100000;

constexpr uint32_t LinearAddress(uint16_t segment, uint16_t offset) {
  return (static_cast<uint32_t>(segment) << 4) + offset;
}

uint8_t* MemoryAt(uint32_t linear);
uint8_t PeekByte(uint16_t segment, uint16_t offset);
uint16_t PeekWord(uint16_t segment, uint16_t offset);
uint32_t PeekDword(uint16_t segment, uint16_t offset);
void PokeByte(uint16_t segment, uint16_t offset, uint8_t value);
void PokeWord(uint16_t segment, uint16_t offset, uint16_t value);
void PokeDword(uint16_t segment, uint16_t offset, uint32_t value);
void ClearMemory();  // all zero, as at the first power-on

}  // namespace board
