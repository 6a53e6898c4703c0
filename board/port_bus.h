// The I/O port bus: devices claim a range of ports and see only offsets from its base.
// A port no device claims reads 0FFh and ignores writes, as an empty ISA bus does.
// Each access costs a bus cycle of machine time and is a point where interrupts are taken.
// A claim carries the device's own context, handed back to its handlers, so that two devices
// of one kind are two instances, not two copies of the code.
#pragma once

#include <cstdint>

namespace board {

using PortReader = uint8_t (*)(void* context, uint16_t offset);
using PortWriter = void (*)(void* context, uint16_t offset, uint8_t value);

constexpr uint8_t FloatingBus = 0xFF;

void ClaimPorts(uint16_t base, uint16_t count, PortReader reader, PortWriter writer,
                void* context = nullptr);
void ReleasePorts(uint16_t base);
void ReleaseAllPorts();

uint8_t PortIn(uint16_t port);
void PortOut(uint16_t port, uint8_t value);

}  // namespace board
