#include "spectrum/buffers.h"

#include <new>

#include "runtime/runtime_error.h"

namespace spectrum {

float* RealPart = nullptr;
float* ImagPart = nullptr;

namespace {

float* AllocateBuffer() {
  float* block = new (std::nothrow) float[SampleCount];
  if (block == nullptr) runtime::RuntimeError(runtime::HeapOverflowError);
  return block;
}

}  // namespace

void InitSpectrum() {
  // A program that starts again on the same machine (every test does) gives back what its
  // last start took, as DOS frees a program's heap when it ends.
  delete[] RealPart;
  delete[] ImagPart;
  RealPart = ImagPart = nullptr;
  RealPart = AllocateBuffer();
  ImagPart = AllocateBuffer();
}

}  // namespace spectrum
