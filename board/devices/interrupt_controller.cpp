#include "board/devices/interrupt_controller.h"

namespace board::pic {

namespace {

constexpr uint8_t ReadIsrCommand = 0x0B;  // OCW3: the next read at offset 0 gives ISR
constexpr uint8_t ReadIrrCommand = 0x0A;

Controller& Of(void* context) {
  return *static_cast<Controller*>(context);
}

// Fixed priority: line 0 highest. A request is handed over only when no line of equal or
// higher priority is in service.
int HighestRequest(const Controller& pic) {
  uint8_t ready = static_cast<uint8_t>(pic.irr & ~pic.imr);
  if (ready == 0) return -1;
  for (int line = 0; line < 8; ++line) {
    uint8_t bit = static_cast<uint8_t>(1u << line);
    if (pic.isr & bit) return -1;
    if (ready & bit) return line;
  }
  return -1;
}

void UpdateIntOutput(const Controller& pic) {
  if (pic.int_output) pic.int_output(pic.int_output_context, HighestRequest(pic) >= 0);
}

// The vector of the highest-priority request the controller would hand the CPU, or -1.
int PendingVector(const Controller& pic) {
  int line = HighestRequest(pic);
  return line < 0 ? -1 : VectorBase + line;
}

// The CPU takes the request PendingVector() reported: its IRR bit moves to ISR.
void Acknowledge(Controller& pic) {
  int line = HighestRequest(pic);
  if (line < 0) return;
  uint8_t bit = static_cast<uint8_t>(1u << line);
  pic.irr = static_cast<uint8_t>(pic.irr & ~bit);
  pic.isr = static_cast<uint8_t>(pic.isr | bit);
  UpdateIntOutput(pic);
}

}  // namespace

void PowerOn(Controller& pic, IntOutputFn int_output, void* int_output_context) {
  pic = Controller{};
  pic.int_output = int_output;
  pic.int_output_context = int_output_context;
  UpdateIntOutput(pic);
}

uint8_t Read(void* context, uint16_t offset) {
  const Controller& pic = Of(context);
  if (offset == MaskOffset) return pic.imr;
  return pic.read_isr ? pic.isr : pic.irr;
}

void Write(void* context, uint16_t offset, uint8_t value) {
  Controller& pic = Of(context);
  if (offset == MaskOffset) {
    pic.imr = value;
    UpdateIntOutput(pic);
    return;
  }
  if (value == NonSpecificEoi) {
    for (int line = 0; line < 8; ++line) {
      uint8_t bit = static_cast<uint8_t>(1u << line);
      if (pic.isr & bit) {
        pic.isr = static_cast<uint8_t>(pic.isr & ~bit);
        break;
      }
    }
    ++pic.eoi_count;
    UpdateIntOutput(pic);
  } else if (value == ReadIsrCommand) {
    pic.read_isr = true;
  } else if (value == ReadIrrCommand) {
    pic.read_isr = false;
  } else {
    ++pic.unmodelled_commands;
  }
}

void RaiseIrq(Controller& pic, int line) {
  pic.irr = static_cast<uint8_t>(pic.irr | (1u << line));
  UpdateIntOutput(pic);
}

int AcknowledgeRequest(void* context) {
  Controller& pic = Of(context);
  int vector = PendingVector(pic);
  if (vector >= 0) Acknowledge(pic);
  return vector;
}

}  // namespace board::pic
