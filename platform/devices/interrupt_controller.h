// The 8259 interrupt controller, master only: request latches (IRR), in-service bits (ISR),
// the mask (IMR, offset 1) and the non-specific end-of-interrupt (20h at offset 0), counted.
// A request raised while its line is in service or masked stays latched, once, until allowed.
// Not modelled: the slave, initialisation words, rotation, special mask, polled mode.
#pragma once

#include <cstdint>

namespace platform::pic {

constexpr uint16_t CommandOffset = 0;  // port 20h
constexpr uint16_t MaskOffset = 1;     // port 21h
constexpr uint16_t PortCount = 2;
constexpr uint8_t NonSpecificEoi = 0x20;
constexpr uint8_t VectorBase = 0x08;  // IRQ 0 is vector 08h, as the BIOS programs it

// The INT output to the processor: high exactly when the controller has a request to hand
// over. Called with the new level on every change of the latches, the mask or the in-service
// bits; the wiring connects it to the processor's INTR pin.
using IntOutputFn = void (*)(bool high);

void PowerOn(IntOutputFn int_output);

uint8_t Read(uint16_t offset);
void Write(uint16_t offset, uint8_t value);

void RaiseIrq(int line);
// The vector of the highest-priority request the controller would hand the CPU, or -1.
int PendingVector();
// The CPU takes the request PendingVector() reported: its IRR bit moves to ISR.
void Acknowledge();
// The processor's acknowledge cycle: the vector of the request it takes (moved to ISR), or -1.
int AcknowledgeRequest();

uint64_t EndOfInterruptCount();  // end-of-interrupt commands taken since power-on

}  // namespace platform::pic
