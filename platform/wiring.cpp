#include "platform/wiring.h"

#include <cassert>

#include "platform/bios.h"
#include "platform/devices/interrupt_controller.h"
#include "platform/devices/interval_timer.h"
#include "platform/devices/sound_blaster_dsp.h"
#include "platform/port_bus.h"

namespace platform::wiring {
namespace {

SoundCardFitting Slot;

void TimerOutput() {
  pic::RaiseIrq(TimerIrq);
}

}  // namespace

void FitSoundCard(const SoundCardFitting& fitting) {
  assert(!fitting.fitted || IsSoundCardBasePort(fitting.base_port));
  Slot = fitting;
}

const SoundCardFitting& FittedSoundCard() {
  return Slot;
}

void WireMotherboard() {
  pic::PowerOn();
  ClaimPorts(PicCommandPort, pic::PortCount, pic::Read, pic::Write);
  pit::PowerOn(TimerOutput);
  ClaimPorts(PitBasePort, pit::PortCount, pit::Read, pit::Write);
  bios::PowerOn();
  if (Slot.fitted) {
    dsp::PowerOn(Slot.input);
    ClaimPorts(Slot.base_port, dsp::PortCount, dsp::Read, dsp::Write);
  }
}

void UnwireAll() {
  pit::PowerOff();
  dsp::PowerOff();
  ReleaseAllPorts();
}

}  // namespace platform::wiring
