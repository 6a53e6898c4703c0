#include "board/devices/sound_blaster_dsp.h"

#include "board/spend.h"

namespace board::dsp {
namespace {

// The status ports' other seven bits read high; only bit 7 carries anything.
constexpr uint8_t IdleStatus = 0x7F;

Dsp& Of(void* context) {
  return *static_cast<Dsp*>(context);
}

void CancelAll(Dsp& dsp) {
  CancelEvent(dsp.reset_event);
  dsp.reset_event = NoEventId;
  dsp.busy_until = 0;
  dsp.conversion_pending = false;
}

void Offer(Dsp& dsp, uint8_t byte) {
  dsp.latch = byte;
  dsp.data_waiting = true;
}

void ResetDone(void* context, Ticks) {
  Dsp& dsp = Of(context);
  dsp.reset_event = NoEventId;
  dsp.answering = !dsp.input.restart || dsp.input.restart(dsp.input.context, Now());
  if (dsp.answering) Offer(dsp, ResetAnswer);
}

bool Busy(const Dsp& dsp) {
  return Now() < dsp.busy_until;
}

// A conversion whose time has come has put its byte in the latch.
void SettleConversion(Dsp& dsp) {
  if (!dsp.conversion_pending || Now() < dsp.conversion_at) return;
  dsp.conversion_pending = false;
  Offer(dsp, dsp.converted);
}

void WriteReset(Dsp& dsp, uint8_t value) {
  bool high = (value & 1) != 0;
  if (high && !dsp.reset_high) {
    // The reset line rising stops whatever the DSP was doing and empties its output.
    CancelAll(dsp);
    dsp.data_waiting = false;
    dsp.latch = EmptyLatch;
    dsp.speaker = false;
    dsp.hung = false;
  } else if (!high && dsp.reset_high) {
    dsp.reset_event = ScheduleEvent(Now() + ResetAnswerTicks, ResetDone, &dsp);
    // An input that opens a device does so while the front end's pacer holds the machine,
    // before the answer is due, rather than inside the answer's event.
    if (dsp.input.prepare && dsp.input.prepare(dsp.input.context)) RequestService();
  }
  dsp.reset_high = high;
}

void WriteCommand(Dsp& dsp, uint8_t command) {
  // A byte sent while the DSP is busy, hung, or held in reset, is lost, as on the card.
  if (Busy(dsp) || dsp.hung || dsp.reset_high || dsp.reset_event != NoEventId) return;
  dsp.busy_until = Now() + CommandBusyTicks;
  switch (command) {
    case DirectInputCommand:
      // The input is taken at the command's own machine time; the byte follows the conversion.
      dsp.converted =
          dsp.input.sample_at ? dsp.input.sample_at(dsp.input.context, Now()) : ConverterMidLevel;
      ++dsp.conversions;
      // A signal path that broke in the middle of a capture hangs the DSP in this
      // conversion, so that the program's wait for its byte is the first to give up.
      if (dsp.input.broke_at && dsp.input.broke_at(dsp.input.context, Now())) {
        dsp.hung = true;
        dsp.data_waiting = false;
        break;
      }
      dsp.conversion_pending = true;  // a conversion under way gives way to this one
      dsp.conversion_at = Now() + ConversionTicks;
      break;
    case SpeakerOnCommand:
      dsp.speaker = true;
      break;
    case SpeakerOffCommand:
      dsp.speaker = false;
      break;
    default:
      break;
  }
}

uint8_t StatusByte(bool bit) {
  return static_cast<uint8_t>(IdleStatus | (bit ? StatusBit : 0));
}

}  // namespace

void PowerOn(Dsp& dsp, const CardInput& input) {
  CancelAll(dsp);
  dsp = Dsp{};
  dsp.input = input;
}

void PowerOff(Dsp& dsp) {
  CancelAll(dsp);
  dsp = Dsp{};
}

uint8_t Read(void* context, uint16_t offset) {
  Dsp& dsp = Of(context);
  if (!dsp.answering) return EmptyLatch;
  SettleConversion(dsp);
  switch (offset) {
    case ReadDataOffset:
      dsp.data_waiting = false;
      return dsp.latch;
    case WriteOffset:
      return StatusByte(Busy(dsp) || dsp.hung);
    case ReadStatusOffset:
      return StatusByte(dsp.data_waiting);
    default:
      return EmptyLatch;
  }
}

Ticks SteadyUntil(void* context, uint16_t offset) {
  const Dsp& dsp = Of(context);
  // A DSP out of its reset answers nothing until it is reset again, which is a write; nor
  // does a hung one's status change.
  if (!dsp.answering || (dsp.hung && offset != ReadDataOffset)) return NoEvent;
  switch (offset) {
    case WriteOffset:
      return Busy(dsp) ? dsp.busy_until : NoEvent;
    case ReadStatusOffset:
      // A byte waiting stays until the data port is read; none comes but a conversion's.
      if (dsp.data_waiting || !dsp.conversion_pending) return NoEvent;
      return dsp.conversion_at;
    default:
      return Now();
  }
}

void Write(void* context, uint16_t offset, uint8_t value) {
  Dsp& dsp = Of(context);
  SettleConversion(dsp);
  if (offset == ResetOffset) {
    WriteReset(dsp, value);
    return;
  }
  if (offset == WriteOffset && dsp.answering) WriteCommand(dsp, value);
}

}  // namespace board::dsp
