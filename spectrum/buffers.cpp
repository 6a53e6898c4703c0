#include "spectrum/buffers.h"

#include <new>

#include "platform/runtime_error.h"

namespace spectrum {

float* RealPart = nullptr;
float* ImagPart = nullptr;

namespace {

float* AllocateBuffer() {
  float* block = new (std::nothrow) float[SampleCount];
  if (block == nullptr) platform::RuntimeError(platform::HeapOverflowError);
  return block;
}

}  // namespace

void InitSpectrum() {
  RealPart = AllocateBuffer();
  ImagPart = AllocateBuffer();
}

}  // namespace spectrum
