#include "board/cpu.h"

namespace board {

namespace cpu_detail {
bool InterruptFlag = true;
bool InterruptRequest = false;
uint64_t RequestsTaken = 0;
}  // namespace cpu_detail

namespace {

using cpu_detail::InterruptFlag;

constexpr int VectorCount = 256;

InterruptHandler Vectors[VectorCount];
InterruptAcknowledgeFn AcknowledgeCycle = nullptr;
void* AcknowledgeContext = nullptr;

void RunHandler(InterruptHandler handler) {
  bool saved = InterruptFlag;  // pushed with the flags, restored by the interrupt return
  InterruptFlag = false;
  if (handler) handler();
  InterruptFlag = saved;
}

}  // namespace

void IgnoreInterrupt() {}

void DisableInterrupts() {
  InterruptFlag = false;
}

void EnableInterrupts() {
  InterruptFlag = true;
  TakeInterrupts();  // a request held while masked is taken right after the STI
}

bool InterruptsEnabled() {
  return InterruptFlag;
}

InterruptHandler GetVector(uint8_t number) {
  return Vectors[number];
}
void SetVector(uint8_t number, InterruptHandler handler) {
  Vectors[number] = handler;
}

void CallVector(uint8_t number) {
  RunHandler(Vectors[number]);
}

void SetInterruptRequest(bool high) {
  cpu_detail::InterruptRequest = high;
}

void ConnectInterruptAcknowledge(InterruptAcknowledgeFn acknowledge, void* context) {
  AcknowledgeCycle = acknowledge;
  AcknowledgeContext = context;
}

void cpu_detail::TakeRequests() {
  while (InterruptFlag && InterruptRequest && AcknowledgeCycle != nullptr) {
    int vector = AcknowledgeCycle(AcknowledgeContext);
    if (vector < 0) return;
    ++RequestsTaken;
    RunHandler(Vectors[vector]);
  }
}

void ResetCpu() {
  for (InterruptHandler& v : Vectors) v = IgnoreInterrupt;
  InterruptFlag = true;
  cpu_detail::InterruptRequest = false;  // until the controller drives the line
}

}  // namespace board
