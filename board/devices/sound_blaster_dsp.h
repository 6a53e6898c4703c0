// The DSP of a Sound Blaster compatible card, as direct-mode input needs it: the reset port,
// the read data and the two status ports, commands 20h (one sample) and 0D1h/0D3h (speaker),
// each with its busy time scheduled on the machine clock. Any other command is taken and
// ignored. Not modelled: DMA, the card's interrupt, the mixer, output, the DSP version.
// A DSP is an instance the wiring owns; its port handlers and its event take it as context.
#pragma once

#include <cstdint>

#include "board/clock.h"
#include "board/devices/card_input.h"

namespace board::dsp {

constexpr uint16_t ResetOffset = 0x06;
constexpr uint16_t ReadDataOffset = 0x0A;
constexpr uint16_t WriteOffset = 0x0C;  // command byte when written, write status when read
constexpr uint16_t ReadStatusOffset = 0x0E;
constexpr uint16_t PortCount = 16;

constexpr uint8_t ResetAnswer = 0xAA;
constexpr uint8_t DirectInputCommand = 0x20;
constexpr uint8_t SpeakerOnCommand = 0xD1;
constexpr uint8_t SpeakerOffCommand = 0xD3;
constexpr uint8_t StatusBit = 0x80;   // write status: busy; read status: a byte waits
constexpr uint8_t EmptyLatch = 0xFF;  // what the data port reads with nothing latched

// Modelled times of a DSP of the era: the reset answer comes some 30 us after the reset line
// falls; a command byte keeps the DSP busy for 8 us; a direct-mode conversion takes 12 us.
constexpr Ticks ResetAnswerTicks = TicksFromUs(30);
constexpr Ticks CommandBusyTicks = TicksFromUs(8);
constexpr Ticks ConversionTicks = TicksFromUs(12);

// The DSP's latches and timings. Its functions alone change them.
struct Dsp {
  CardInput input;
  bool reset_high = false;
  // A DSP whose input has no signal path did not come out of its last reset: it drives
  // nothing on the bus until the next one.
  bool answering = true;
  // A DSP whose input broke during a conversion hangs in it: the byte never comes (the read
  // status says none waits), the write status stays busy and commands are lost, until the
  // reset line rises again.
  bool hung = false;
  // A command keeps the DSP busy until this time; a conversion's byte reaches the latch at
  // conversion_at. Both are looked at when the program next touches the DSP, rather than
  // scheduled: a program polls them tens of thousands of times a second, and a look at the
  // clock gives what an event at that time would have.
  Ticks busy_until = 0;
  bool conversion_pending = false;
  Ticks conversion_at = 0;
  bool data_waiting = false;
  uint8_t latch = EmptyLatch;
  uint8_t converted = EmptyLatch;  // a conversion's byte, until it reaches the latch
  bool speaker = false;
  uint64_t conversions = 0;  // 20h commands taken since power-on
  EventId reset_event = NoEventId;
};

// Powered on with its reset line low and nothing to read; `input` is its input jack.
void PowerOn(Dsp& dsp, const CardInput& input);
void PowerOff(Dsp& dsp);

// The port handlers: `context` is the Dsp.
uint8_t Read(void* context, uint16_t offset);
void Write(void* context, uint16_t offset, uint8_t value);
// How long a read just made holds: the write status until the command's busy time ends, the
// read status until a conversion under way lands; the data port never (a read empties it).
Ticks SteadyUntil(void* context, uint16_t offset);

}  // namespace board::dsp
