// The I/O port bus: devices claim a range of ports and see only offsets from its base.
// A port no device claims reads 0FFh and ignores writes, as an empty ISA bus does.
// Each access costs a bus cycle of machine time and is a point where interrupts are taken.
// A claim carries the device's own context, handed back to its handlers, so that two devices
// of one kind are two instances, not two copies of the code.
#pragma once

#include <cstdint>

#include "board/cpu.h"
#include "board/spend.h"

namespace board {

using PortReader = uint8_t (*)(void* context, uint16_t offset);
using PortWriter = void (*)(void* context, uint16_t offset, uint8_t value);

constexpr uint8_t FloatingBus = 0xFF;

void ClaimPorts(uint16_t base, uint16_t count, PortReader reader, PortWriter writer,
                void* context = nullptr);
void ReleasePorts(uint16_t base);
void ReleaseAllPorts();

namespace port_bus_detail {
// The port last decoded, with what it decodes to. A program polls one status port hundreds of
// thousands of times a second: that access is inline. Written by port_bus.cpp alone; forgotten
// whenever the table changes.
struct Decoded {
  uint32_t port = UINT32_MAX;  // no port: the first access decodes
  PortReader reader = nullptr;
  PortWriter writer = nullptr;
  void* context = nullptr;
  uint16_t offset = 0;
};
extern Decoded Last;
// Decodes `port` into Last.
void Decode(uint16_t port);
}  // namespace port_bus_detail

inline uint8_t PortIn(uint16_t port) {
  Spend(PortAccessTicks);
  // Decoded after the bus cycle's time has passed: a handler taken meanwhile may have used
  // another port.
  const port_bus_detail::Decoded& last = port_bus_detail::Last;
  if (port != last.port) port_bus_detail::Decode(port);
  uint8_t value = last.reader != nullptr ? last.reader(last.context, last.offset) : FloatingBus;
  TakeInterrupts();
  return value;
}

inline void PortOut(uint16_t port, uint8_t value) {
  Spend(PortAccessTicks);
  const port_bus_detail::Decoded& last = port_bus_detail::Last;
  if (port != last.port) port_bus_detail::Decode(port);
  if (last.writer != nullptr) last.writer(last.context, last.offset, value);
  TakeInterrupts();
}

}  // namespace board
