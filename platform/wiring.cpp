#include "platform/wiring.h"

#include "platform/bios.h"
#include "platform/devices/interrupt_controller.h"
#include "platform/devices/interval_timer.h"
#include "platform/port_bus.h"

namespace platform::wiring {
namespace {

void TimerOutput() {
  pic::RaiseIrq(TimerIrq);
}

}  // namespace

void WireMotherboard() {
  pic::PowerOn();
  ClaimPorts(PicCommandPort, pic::PortCount, pic::Read, pic::Write);
  pit::PowerOn(TimerOutput);
  ClaimPorts(PitBasePort, pit::PortCount, pit::Read, pit::Write);
  bios::PowerOn();
}

void UnwireAll() {
  pit::PowerOff();
  ReleaseAllPorts();
}

}  // namespace platform::wiring
