#include "soundcard/sampler.h"

#include <cmath>

#include "board/port_bus.h"
#include "soundcard/dsp_access.h"
#include "spectrum/buffers.h"
#include "state/program_state.h"

namespace soundcard {
namespace {

constexpr int32_t LastSlot = spectrum::SampleCount - 1;  // 1FFFh
constexpr uint32_t SlotMask = 0xFFFF;                    // the slot is addressed by 16 bits
constexpr uint16_t StandardCount = 0;                    // a count of 0 stands for 65536
constexpr unsigned ByteBits = 8;
constexpr uint16_t LowByte = 0xFF;

void ProgramTimer(uint16_t count) {
  board::PortOut(PitModePort, PitSquareWaveMode);
  board::PortOut(PitChannel0Port, static_cast<uint8_t>(count & LowByte));
  board::PortOut(PitChannel0Port, static_cast<uint8_t>(count >> ByteBits));
}

}  // namespace

uint16_t TimerDivisor(long double Rate) {
  long double quotient = static_cast<long double>(TimerClock) / Rate;
  // Rounded to nearest with ties to even, as the default rounding mode gives.
  return static_cast<uint16_t>(std::llrint(quotient) & SlotMask);
}

void StartSampling(long double Rate, board::InterruptHandler Handler) {
  board::DisableInterrupts();
  ProgramTimer(TimerDivisor(Rate));
  board::SetVector(ChainVector, board::GetVector(TimerVector));
  board::SetVector(TimerVector, Handler);
  board::EnableInterrupts();
}

void StopSampling() {
  board::DisableInterrupts();
  ProgramTimer(StandardCount);
  board::SetVector(TimerVector, board::GetVector(ChainVector));
  board::EnableInterrupts();
}

void TimerHandler() {
  --state::ChainCountdown;
  if (state::ChainCountdown == 0) {
    // The parked handler does all a normal tick does, its end-of-interrupt included.
    board::CallVector(ChainVector);
    state::ChainCountdown = ChainInterval;
  } else {
    board::PortOut(PicCommandPort, EndOfInterrupt);
  }
  ReadSample();
  uint32_t slot = static_cast<uint32_t>(state::SampleIndex) & SlotMask;
  // The session starts every capture at slot 0, so the index never passes the last slot; the
  // test keeps a misuse from writing beyond the buffer.
  if (slot <= static_cast<uint32_t>(LastSlot))
    spectrum::RealPart[slot] = static_cast<float>(state::LastSample);
  if (state::SampleIndex == LastSlot) {
    board::DisableInterrupts();
    StopSampling();
    board::EnableInterrupts();
  }
  // Stored before raised: a main flow that reads the new index finds its slot filled.
  state::SampleIndex = state::SampleIndex + 1;
}

}  // namespace soundcard
