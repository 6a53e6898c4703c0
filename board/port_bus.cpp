#include "board/port_bus.h"

#include <cassert>

namespace board {
namespace {

constexpr int MaxRanges = 16;

struct Range {
  uint16_t base = 0;
  uint16_t count = 0;
  PortReader reader = nullptr;
  PortWriter writer = nullptr;
  void* context = nullptr;
  PortSteadiness steady = nullptr;
};

Range Ranges[MaxRanges];

using port_bus_detail::Recent;

bool Covers(const Range& r, uint16_t port) {
  return r.count != 0 && port >= r.base && port - r.base < r.count;
}

// A program goes from a device's write status to its read status and data port on every byte:
// a port of the range last decoded is decoded without a search.
const Range* LastRange = nullptr;

void ForgetDecoded() {
  for (port_bus_detail::Decoded& slot : Recent) slot = port_bus_detail::Decoded{};
  LastRange = nullptr;
}

}  // namespace

port_bus_detail::Decoded port_bus_detail::Recent[port_bus_detail::DecodedSlots];

void ClaimPorts(uint16_t base, uint16_t count, PortReader reader, PortWriter writer, void* context,
                PortSteadiness steady) {
  ForgetDecoded();
  for (Range& r : Ranges) {
    if (r.count == 0) {
      r = Range{base, count, reader, writer, context, steady};
      return;
    }
  }
  assert(!"port range table full");
}

void ReleasePorts(uint16_t base) {
  ForgetDecoded();
  for (Range& r : Ranges)
    if (r.count != 0 && r.base == base) r = Range{};
}

void ReleaseAllPorts() {
  ForgetDecoded();
  for (Range& r : Ranges) r = Range{};
}

const port_bus_detail::Decoded& port_bus_detail::Decode(uint16_t port) {
  const Range* found = nullptr;
  if (LastRange != nullptr && Covers(*LastRange, port)) {
    found = LastRange;
  } else {
    for (const Range& r : Ranges) {
      if (Covers(r, port)) {
        found = &r;
        break;
      }
    }
  }
  LastRange = found;
  port_bus_detail::Decoded& slot = Recent[port & (DecodedSlots - 1)];
  slot = found ? port_bus_detail::Decoded{port,          found->reader,
                                          found->writer, found->context,
                                          found->steady, static_cast<uint16_t>(port - found->base)}
               : port_bus_detail::Decoded{port};
  return slot;
}

bool WaitForPortBits(uint16_t port, uint8_t mask, uint8_t wanted, int most_reads) {
  int reads = 0;
  while (reads < most_reads) {
    // PortIn's read, and what the device says of it before anything else can touch it.
    Spend(PortAccessTicks);
    const port_bus_detail::Decoded& last = port_bus_detail::DecodedFor(port);
    uint8_t value = last.reader != nullptr ? last.reader(last.context, last.offset) : FloatingBus;
    ++reads;
    // Most waits end on their first read: how long a read holds is asked only of one that
    // waits on.
    if ((value & mask) == wanted) {
      TakeInterrupts();
      return true;
    }
    Ticks steady = Now();
    if (FastForward()) {
      if (last.reader == nullptr)
        steady = NoEvent;  // the empty bus floats high for ever
      else if (last.steady != nullptr)
        steady = last.steady(last.context, last.offset);
    }
    uint64_t mark = ActivityMark();
    TakeInterrupts();
    // A handler taken after the read may have changed the device.
    if (steady > Now() && mark == ActivityMark())
      reads += static_cast<int>(
          SpendQuietRepeats(PortAccessTicks, static_cast<uint64_t>(most_reads - reads), steady));
  }
  return false;
}

}  // namespace board
