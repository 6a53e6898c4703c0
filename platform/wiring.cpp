#include "platform/wiring.h"

#include <cassert>

#include "platform/cpu.h"
#include "platform/devices/interrupt_controller.h"
#include "platform/devices/interval_timer.h"
#include "platform/devices/sound_blaster_dsp.h"
#include "platform/port_bus.h"

namespace platform::wiring {
namespace {

void TimerOutput() {
  pic::RaiseIrq(TimerIrq);
}

}  // namespace

void WireMotherboard(const SoundCardFitting& card) {
  assert(!card.fitted || IsSoundCardBasePort(card.base_port));
  ConnectInterruptAcknowledge(pic::AcknowledgeRequest);
  pic::PowerOn(SetInterruptRequest);
  ClaimPorts(PicCommandPort, pic::PortCount, pic::Read, pic::Write);
  pit::PowerOn(TimerOutput);
  ClaimPorts(PitBasePort, pit::PortCount, pit::Read, pit::Write);
  if (card.fitted) {
    dsp::PowerOn(card.input);
    ClaimPorts(card.base_port, dsp::PortCount, dsp::Read, dsp::Write);
  }
}

void UnwireAll() {
  pit::PowerOff();
  dsp::PowerOff();
  ReleaseAllPorts();
}

}  // namespace platform::wiring
