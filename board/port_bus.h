// The I/O port bus: devices claim a range of ports and see only offsets from its base.
// A port no device claims reads 0FFh and ignores writes, as an empty ISA bus does.
// Each access costs a bus cycle of machine time and is a point where interrupts are taken.
// A claim carries the device's own context, handed back to its handlers, so that two devices
// of one kind are two instances, not two copies of the code. A device may also say how long a
// read of a port holds, so that a wait on a status bit skips the reads that cannot change.
#pragma once

#include <cstdint>

#include "board/cpu.h"
#include "board/spend.h"

namespace board {

using PortReader = uint8_t (*)(void* context, uint16_t offset);
using PortWriter = void (*)(void* context, uint16_t offset, uint8_t value);
// Asked right after a read of `offset`: until what machine time (not included) every further
// read returns what that one did, with no side effect, as long as nothing is written to the
// device. Now() when the device cannot say, or when a read changes something (a data port).
// Clock events are the device's own business: the waits stop short of the next one anyway.
using PortSteadiness = Ticks (*)(void* context, uint16_t offset);

constexpr uint8_t FloatingBus = 0xFF;

// A device that gives no `steady` is read every time it is read.
void ClaimPorts(uint16_t base, uint16_t count, PortReader reader, PortWriter writer,
                void* context = nullptr, PortSteadiness steady = nullptr);
void ReleasePorts(uint16_t base);
void ReleaseAllPorts();

namespace port_bus_detail {
// The ports last decoded, with what they decode to, one slot for each value of a port's low
// three bits. A program polls a device's status ports hundreds of thousands of times a second,
// going from its write status to its read status and data port on every byte: those accesses
// are inline and decode nothing. Written by port_bus.cpp alone; forgotten whenever the table
// changes.
struct Decoded {
  uint32_t port = UINT32_MAX;  // no port: the first access decodes
  PortReader reader = nullptr;
  PortWriter writer = nullptr;
  void* context = nullptr;
  PortSteadiness steady = nullptr;
  uint16_t offset = 0;
};
constexpr uint16_t DecodedSlots = 8;
extern Decoded Recent[DecodedSlots];
// Decodes `port` into its slot.
const Decoded& Decode(uint16_t port);
inline const Decoded& DecodedFor(uint16_t port) {
  const Decoded& slot = Recent[port & (DecodedSlots - 1)];
  return slot.port == port ? slot : Decode(port);
}
}  // namespace port_bus_detail

inline uint8_t PortIn(uint16_t port) {
  Spend(PortAccessTicks);
  // Decoded after the bus cycle's time has passed: a handler taken meanwhile may have changed
  // the table.
  const port_bus_detail::Decoded& last = port_bus_detail::DecodedFor(port);
  uint8_t value = last.reader != nullptr ? last.reader(last.context, last.offset) : FloatingBus;
  TakeInterrupts();
  return value;
}

inline void PortOut(uint16_t port, uint8_t value) {
  Spend(PortAccessTicks);
  const port_bus_detail::Decoded& last = port_bus_detail::DecodedFor(port);
  if (last.writer != nullptr) last.writer(last.context, last.offset, value);
  TakeInterrupts();
}

// Reads `port` until its bits under `mask` are `wanted`, `most_reads` reads at most, as a loop of
// PortIn would; true when they were. While fast-forwarding, reads the device says cannot change
// are not made: their bus cycles are spent at once, stopping short of any clock event and
// front-end service, so that interrupts, keys and pacing come exactly when they would.
bool WaitForPortBits(uint16_t port, uint8_t mask, uint8_t wanted, int most_reads);

}  // namespace board
