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
};

Range Ranges[MaxRanges];

using port_bus_detail::Last;

bool Covers(const Range& r, uint16_t port) {
  return r.count != 0 && port >= r.base && port - r.base < r.count;
}

// A program goes from a device's write status to its read status and data port on every byte:
// a port of the range last decoded is decoded without a search.
const Range* LastRange = nullptr;

void ForgetDecoded() {
  Last = port_bus_detail::Decoded{};
  LastRange = nullptr;
}

}  // namespace

port_bus_detail::Decoded port_bus_detail::Last;

void ClaimPorts(uint16_t base, uint16_t count, PortReader reader, PortWriter writer,
                void* context) {
  ForgetDecoded();
  for (Range& r : Ranges) {
    if (r.count == 0) {
      r = Range{base, count, reader, writer, context};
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

void port_bus_detail::Decode(uint16_t port) {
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
  Last = found ? port_bus_detail::Decoded{port, found->reader, found->writer, found->context,
                                          static_cast<uint16_t>(port - found->base)}
               : port_bus_detail::Decoded{port};
}

}  // namespace board
