#include "platform/devices/interrupt_controller.h"

namespace platform::pic {

namespace {

constexpr uint8_t ReadIsrCommand = 0x0B;  // OCW3: the next read at offset 0 gives ISR
constexpr uint8_t ReadIrrCommand = 0x0A;

uint8_t Irr = 0;
uint8_t Isr = 0;
uint8_t Imr = 0;
bool ReadIsr = false;
uint64_t EoiCount = 0;
IntOutputFn IntOutput = nullptr;

// Fixed priority: line 0 highest. A request is handed over only when no line of equal or
// higher priority is in service.
int HighestRequest() {
  uint8_t ready = static_cast<uint8_t>(Irr & ~Imr);
  if (ready == 0) return -1;
  for (int line = 0; line < 8; ++line) {
    uint8_t bit = static_cast<uint8_t>(1u << line);
    if (Isr & bit) return -1;
    if (ready & bit) return line;
  }
  return -1;
}

void UpdateIntOutput() {
  if (IntOutput) IntOutput(HighestRequest() >= 0);
}

}  // namespace

void PowerOn(IntOutputFn int_output) {
  IntOutput = int_output;
  Irr = Isr = Imr = 0;
  ReadIsr = false;
  EoiCount = 0;
  UpdateIntOutput();
}

uint8_t Read(uint16_t offset) {
  if (offset == MaskOffset) return Imr;
  return ReadIsr ? Isr : Irr;
}

void Write(uint16_t offset, uint8_t value) {
  if (offset == MaskOffset) {
    Imr = value;
    UpdateIntOutput();
    return;
  }
  if (value == NonSpecificEoi) {
    for (int line = 0; line < 8; ++line) {
      uint8_t bit = static_cast<uint8_t>(1u << line);
      if (Isr & bit) {
        Isr = static_cast<uint8_t>(Isr & ~bit);
        break;
      }
    }
    ++EoiCount;
    UpdateIntOutput();
  } else if (value == ReadIsrCommand) {
    ReadIsr = true;
  } else if (value == ReadIrrCommand) {
    ReadIsr = false;
  }
}

void RaiseIrq(int line) {
  Irr = static_cast<uint8_t>(Irr | (1u << line));
  UpdateIntOutput();
}

int PendingVector() {
  int line = HighestRequest();
  return line < 0 ? -1 : VectorBase + line;
}

void Acknowledge() {
  int line = HighestRequest();
  if (line < 0) return;
  uint8_t bit = static_cast<uint8_t>(1u << line);
  Irr = static_cast<uint8_t>(Irr & ~bit);
  Isr = static_cast<uint8_t>(Isr | bit);
  UpdateIntOutput();
}

int AcknowledgeRequest() {
  int vector = PendingVector();
  if (vector >= 0) Acknowledge();
  return vector;
}

uint64_t EndOfInterruptCount() {
  return EoiCount;
}

}  // namespace platform::pic
