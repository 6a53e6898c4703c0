// The processor's side of interrupts: the interrupt flag, the vector table and delivery.
// A handler runs only at the main flow's platform calls (port accesses, console calls, waits),
// as an emulator delivers interrupts between instructions: code between two platform calls is
// never interrupted, so a variable the handler writes is seen whole and in the handler's order.
// Vectors hold host function pointers; a handler runs with the interrupt flag clear.
#pragma once

#include <cstdint>

namespace board {

using InterruptHandler = void (*)();

constexpr uint8_t TimerVector = 0x08;

void DisableInterrupts();
void EnableInterrupts();
bool InterruptsEnabled();

InterruptHandler GetVector(uint8_t number);
void SetVector(uint8_t number, InterruptHandler handler);
// A software interrupt: flags pushed, interrupt flag cleared, the handler run, flags popped.
void CallVector(uint8_t number);

// The INTR pin, driven by the interrupt controller's INT output, and the acknowledge cycle
// that asks the controller for the vector of the request taken (-1: none after all). The
// wiring connects both; the processor knows no controller of its own, only the context it is
// handed back with the acknowledge.
using InterruptAcknowledgeFn = int (*)(void* context);
void SetInterruptRequest(bool high);
void ConnectInterruptAcknowledge(InterruptAcknowledgeFn acknowledge, void* context);

namespace cpu_detail {
extern bool InterruptFlag;
extern bool InterruptRequest;
extern uint64_t RequestsTaken;  // counts on for ever: a mark that moves with every request taken
void TakeRequests();
}  // namespace cpu_detail

// Runs the handler of every request the interrupt controller hands over while the
// interrupt flag is set. Called by the platform at the end of each of its operations, so the
// look at the flag and at the INTR pin is inline.
inline void TakeInterrupts() {
  if (cpu_detail::InterruptFlag && cpu_detail::InterruptRequest) cpu_detail::TakeRequests();
}
// True when TakeInterrupts would do anything but return.
inline bool InterruptWaiting() {
  return cpu_detail::InterruptFlag && cpu_detail::InterruptRequest;
}

void ResetCpu();         // interrupt flag set, every vector at an interrupt return
void IgnoreInterrupt();  // the lone interrupt return every unused vector points at

}  // namespace board
