#include "board/port_bus.h"

#include <cassert>

#include "board/cpu.h"
#include "board/spend.h"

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

// A program polls one status port many times in a row: the last port decoded and its range
// are kept until the table changes.
constexpr uint32_t NoPort = UINT32_MAX;
uint32_t LastPort = NoPort;
const Range* LastRange = nullptr;

const Range* Search(uint16_t port) {
  const Range* found = nullptr;
  for (const Range& r : Ranges) {
    if (r.count != 0 && port >= r.base && port - r.base < r.count) {
      found = &r;
      break;
    }
  }
  LastPort = port;
  LastRange = found;
  return found;
}

inline const Range* Decode(uint16_t port) {
  return port == LastPort ? LastRange : Search(port);
}

void ForgetDecoded() {
  LastPort = NoPort;
  LastRange = nullptr;
}

}  // namespace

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

uint8_t PortIn(uint16_t port) {
  Spend(PortAccessTicks);
  const Range* r = Decode(port);
  uint8_t value =
      (r && r->reader) ? r->reader(r->context, static_cast<uint16_t>(port - r->base)) : FloatingBus;
  TakeInterrupts();
  return value;
}

void PortOut(uint16_t port, uint8_t value) {
  Spend(PortAccessTicks);
  const Range* r = Decode(port);
  if (r && r->writer) r->writer(r->context, static_cast<uint16_t>(port - r->base), value);
  TakeInterrupts();
}

}  // namespace board
