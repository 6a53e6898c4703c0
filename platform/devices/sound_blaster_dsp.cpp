#include "platform/devices/sound_blaster_dsp.h"

#include "platform/spend.h"

namespace platform::dsp {
namespace {

constexpr uint8_t EmptyLatch = 0xFF;
// The status ports' other seven bits read high; only bit 7 carries anything.
constexpr uint8_t IdleStatus = 0x7F;

struct State {
  audio::CardInput input;
  bool reset_high = false;
  // A DSP whose input has no signal path did not come out of its last reset: it drives
  // nothing on the bus until the next one.
  bool answering = true;
  bool busy = false;
  bool data_waiting = false;
  uint8_t latch = EmptyLatch;
  uint8_t converted = EmptyLatch;  // a conversion's byte, until it reaches the latch
  bool speaker = false;
  uint64_t conversions = 0;
  EventId reset_event = NoEventId;
  EventId busy_event = NoEventId;
  EventId data_event = NoEventId;
};

State Dsp;

void CancelAll() {
  CancelEvent(Dsp.reset_event);
  CancelEvent(Dsp.busy_event);
  CancelEvent(Dsp.data_event);
  Dsp.reset_event = Dsp.busy_event = Dsp.data_event = NoEventId;
}

void Offer(uint8_t byte) {
  Dsp.latch = byte;
  Dsp.data_waiting = true;
}

void ResetDone(Ticks) {
  Dsp.reset_event = NoEventId;
  Dsp.answering = Dsp.input.Restart == nullptr || Dsp.input.Restart(Now());
  if (Dsp.answering) Offer(ResetAnswer);
}

void BusyDone(Ticks) {
  Dsp.busy_event = NoEventId;
  Dsp.busy = false;
}

void ConversionDone(Ticks) {
  Dsp.data_event = NoEventId;
  Offer(Dsp.converted);
}

void WriteReset(uint8_t value) {
  bool high = (value & 1) != 0;
  if (high && !Dsp.reset_high) {
    // The reset line rising stops whatever the DSP was doing and empties its output.
    CancelAll();
    Dsp.busy = false;
    Dsp.data_waiting = false;
    Dsp.latch = EmptyLatch;
    Dsp.speaker = false;
  } else if (!high && Dsp.reset_high) {
    Dsp.reset_event = ScheduleEvent(Now() + ResetAnswerTicks, ResetDone);
    // An input that opens a device does so while the front end's pacer holds the machine,
    // before the answer is due, rather than inside the answer's event.
    if (Dsp.input.Prepare && Dsp.input.Prepare()) RequestService();
  }
  Dsp.reset_high = high;
}

void WriteCommand(uint8_t command) {
  // A byte sent while the DSP is busy, or held in reset, is lost, as on the card.
  if (Dsp.busy || Dsp.reset_high || Dsp.reset_event != NoEventId) return;
  Dsp.busy = true;
  Dsp.busy_event = ScheduleEvent(Now() + CommandBusyTicks, BusyDone);
  switch (command) {
    case DirectInputCommand:
      // The input is taken at the command's own machine time; the byte follows the conversion.
      Dsp.converted = Dsp.input.SampleAt ? Dsp.input.SampleAt(Now()) : audio::SilenceLevel;
      ++Dsp.conversions;
      CancelEvent(Dsp.data_event);
      Dsp.data_event = ScheduleEvent(Now() + ConversionTicks, ConversionDone);
      break;
    case SpeakerOnCommand:
      Dsp.speaker = true;
      break;
    case SpeakerOffCommand:
      Dsp.speaker = false;
      break;
    default:
      break;
  }
}

uint8_t StatusByte(bool bit) {
  return static_cast<uint8_t>(IdleStatus | (bit ? StatusBit : 0));
}

}  // namespace

void PowerOn(const audio::CardInput& input) {
  CancelAll();
  Dsp = State{};
  Dsp.input = input;
}

void PowerOff() {
  CancelAll();
  Dsp = State{};
}

uint8_t Read(uint16_t offset) {
  if (!Dsp.answering) return EmptyLatch;
  switch (offset) {
    case ReadDataOffset:
      Dsp.data_waiting = false;
      return Dsp.latch;
    case WriteOffset:
      return StatusByte(Dsp.busy);
    case ReadStatusOffset:
      return StatusByte(Dsp.data_waiting);
    default:
      return EmptyLatch;
  }
}

void Write(uint16_t offset, uint8_t value) {
  if (offset == ResetOffset) {
    WriteReset(value);
    return;
  }
  if (offset == WriteOffset && Dsp.answering) WriteCommand(value);
}

bool SpeakerOn() {
  return Dsp.speaker;
}
uint64_t ConversionCount() {
  return Dsp.conversions;
}

}  // namespace platform::dsp
