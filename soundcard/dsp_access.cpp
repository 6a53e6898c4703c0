#include "soundcard/dsp_access.h"

#include "board/port_bus.h"
#include "board/spend.h"
#include "state/program_state.h"

namespace soundcard {
namespace {

constexpr uint8_t ResetLineHigh = 1;
constexpr uint8_t ResetLineLow = 0;
constexpr uint8_t Answered = 0;
constexpr uint8_t NoAnswer = 1;
constexpr uint16_t NibbleMask = 0x0F;

bool Stalled = false;

uint16_t Port(uint16_t distance) {
  return static_cast<uint16_t>(state::BasePort + distance);
}

// Reads the status port until bit 7 is `ready_bit`, within the wait's limit.
void WaitForStatus(uint16_t distance, bool ready_bit) {
  int reads = Stalled ? 1 : StatusWaitReads;
  if (!board::WaitForPortBits(Port(distance), StatusBit, ready_bit ? StatusBit : 0, reads))
    Stalled = true;
}

}  // namespace

void ResetCard() {
  Stalled = false;
  board::PortOut(Port(ResetPort), ResetLineHigh);
  board::BusyLoop(ResetPulsePasses);
  board::PortOut(Port(ResetPort), ResetLineLow);
  bool answered = false;
  for (int i = 0; i < ResetAnswerReads && !answered; ++i)
    answered = board::PortIn(Port(ReadDataPort)) == ResetAnswer;
  if (answered) {
    board::PortOut(Port(WritePort),
                   SpeakerOnCommand);  // no status wait, as the reset leaves it ready
    state::CardMissing = Answered;
  } else {
    state::CardMissing = NoAnswer;
  }
}

void WaitWriteReady() {
  WaitForStatus(WritePort, false);
}

void WaitReadReady() {
  WaitForStatus(ReadStatusPort, true);
}

void ReadSample() {
  WaitWriteReady();
  board::PortOut(Port(WritePort), DirectInputCommand);
  WaitReadReady();
  uint8_t byte = board::PortIn(Port(ReadDataPort));
  state::LastSample = Stalled ? state::MidLevel : byte;
}

void SetSpeaker(uint8_t Step) {
  WaitWriteReady();
  board::PortOut(Port(WritePort), static_cast<uint8_t>(SpeakerOnCommand + Step));
}

std::string HexPort(uint16_t Port) {
  std::string text(3, ' ');
  text[0] = HexDigits[(Port >> 8) & NibbleMask];
  text[1] = HexDigits[(Port >> 4) & NibbleMask];
  text[2] = HexDigits[Port & NibbleMask];
  return text;
}

bool CardStalled() {
  return Stalled;
}

}  // namespace soundcard
