// The 8259 interrupt controller, master only: request latches (IRR), in-service bits (ISR),
// the mask (IMR, offset 1) and the non-specific end-of-interrupt (20h at offset 0), counted.
// A request raised while its line is in service or masked stays latched, once, until allowed.
// Not modelled: the slave, initialisation words, rotation, specific end-of-interrupt, special
// mask, polled mode: such a command is taken, ignored and counted.
// A controller is an instance the wiring owns; its port handlers take it as their context.
#pragma once

#include <cstdint>

namespace board::pic {

constexpr uint16_t CommandOffset = 0;  // port 20h
constexpr uint16_t MaskOffset = 1;     // port 21h
constexpr uint16_t PortCount = 2;
constexpr uint8_t NonSpecificEoi = 0x20;
constexpr uint8_t VectorBase = 0x08;  // IRQ 0 is vector 08h, as the BIOS programs it

// The INT output to the processor: high exactly when the controller has a request to hand
// over. Called with the new level on every change of the latches, the mask or the in-service
// bits; the wiring connects it to the processor's INTR pin.
using IntOutputFn = void (*)(void* context, bool high);

// The controller's registers. Its functions alone change them.
struct Controller {
  uint8_t irr = 0;
  uint8_t isr = 0;
  uint8_t imr = 0;
  bool read_isr = false;  // the next read at offset 0 gives ISR rather than IRR
  uint64_t eoi_count = 0;
  uint64_t unmodelled_commands = 0;  // commands at offset 0 taken and ignored
  IntOutputFn int_output = nullptr;
  void* int_output_context = nullptr;
};

void PowerOn(Controller& pic, IntOutputFn int_output, void* int_output_context);

// The port handlers: `context` is the Controller.
uint8_t Read(void* context, uint16_t offset);
void Write(void* context, uint16_t offset, uint8_t value);

void RaiseIrq(Controller& pic, int line);
// The processor's acknowledge cycle: the vector of the request it takes (moved to ISR), or -1.
// `context` is the Controller.
int AcknowledgeRequest(void* context);

}  // namespace board::pic
