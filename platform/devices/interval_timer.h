// The 8253/8254 interval timer, channel 0: mode byte at offset 3, count at offset 0, output
// to IRQ 0 through a callback the wiring installs. Not modelled: channels 1 and 2 (writes are
// taken and ignored), one-shot modes (every mode runs periodically), BCD counting, read-back
// and the phase of a reload: a new count restarts the period when its last byte is written.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace platform::pit {

constexpr uint16_t CountOffset = 0;  // channel 0 count, port 40h on the PC
constexpr uint16_t ModeOffset = 3;   // mode byte, port 43h
constexpr uint16_t PortCount = 4;

constexpr uint32_t FullCount = 65536;  // a count of 0 stands for 65536

using OutputCallback = void (*)();

void PowerOn(OutputCallback on_tick);  // count 65536 from time 0, as the BIOS leaves it
void PowerOff();

uint8_t Read(uint16_t offset);
void Write(uint16_t offset, uint8_t value);

uint32_t Channel0Count();  // the count in force, 1..65536

}  // namespace platform::pit
