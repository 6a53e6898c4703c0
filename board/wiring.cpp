#include "board/wiring.h"

#include <cassert>
#include <cinttypes>
#include <cstdio>

#include "board/cpu.h"
#include "board/devices/interrupt_controller.h"
#include "board/devices/interval_timer.h"
#include "board/devices/sound_blaster_dsp.h"
#include "board/port_bus.h"

namespace board::wiring {

// The one board's devices. Named outside this file only by a test's probe.
namespace fitted {
pic::Controller Pic;
pit::Timer Pit;
dsp::Dsp Card;
}  // namespace fitted

namespace {

void TimerOutput(void* pic) {
  pic::RaiseIrq(*static_cast<pic::Controller*>(pic), TimerIrq);
}

void ProcessorIntr(void*, bool high) {
  SetInterruptRequest(high);
}

}  // namespace

void WireMotherboard(const SoundCardFitting& card) {
  assert(!card.fitted || IsSoundCardBasePort(card.base_port));
  ConnectInterruptAcknowledge(pic::AcknowledgeRequest, &fitted::Pic);
  pic::PowerOn(fitted::Pic, ProcessorIntr, nullptr);
  ClaimPorts(PicCommandPort, pic::PortCount, pic::Read, pic::Write, &fitted::Pic);
  pit::PowerOn(fitted::Pit, TimerOutput, &fitted::Pic);
  ClaimPorts(PitBasePort, pit::PortCount, pit::Read, pit::Write, &fitted::Pit);
  if (card.fitted) {
    dsp::PowerOn(fitted::Card, card.input);
    ClaimPorts(card.base_port, dsp::PortCount, dsp::Read, dsp::Write, &fitted::Card,
               dsp::SteadyUntil);
  }
}

std::string DescribeUnmodelledUses() {
  struct Use {
    uint64_t count;
    const char* what;
  } uses[] = {
      {fitted::Pic.unmodelled_commands,
       "interrupt controller command(s) (rotation, specific end of interrupt, initialisation, "
       "special mask, polling)"},
      {fitted::Pit.unmodelled_accesses,
       "interval timer access(es) (channels 1 and 2, read-back, one-shot modes, BCD)"},
  };
  std::string said;
  for (const Use& use : uses) {
    if (use.count == 0) continue;
    char item[160];
    std::snprintf(item, sizeof item, "%s%" PRIu64 " %s", said.empty() ? "" : "; ", use.count,
                  use.what);
    said += item;
  }
  return said.empty() ? said : "quorvantelbrix: ignored, not modelled: " + said;
}

void UnwireAll() {
  pit::PowerOff(fitted::Pit);
  dsp::PowerOff(fitted::Card);
  ReleaseAllPorts();
}

}  // namespace board::wiring
