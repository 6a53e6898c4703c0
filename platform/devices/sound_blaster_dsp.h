// The DSP of a Sound Blaster compatible card, as direct-mode input needs it: the reset port,
// the read data and the two status ports, commands 20h (one sample) and 0D1h/0D3h (speaker),
// each with its busy time scheduled on the machine clock. Any other command is taken and
// ignored. Not modelled: DMA, the card's interrupt, the mixer, output, the DSP version.
#pragma once

#include <cstdint>

#include "platform/clock.h"
#include "platform/devices/card_input.h"

namespace platform::dsp {

constexpr uint16_t ResetOffset = 0x06;
constexpr uint16_t ReadDataOffset = 0x0A;
constexpr uint16_t WriteOffset = 0x0C;  // command byte when written, write status when read
constexpr uint16_t ReadStatusOffset = 0x0E;
constexpr uint16_t PortCount = 16;

constexpr uint8_t ResetAnswer = 0xAA;
constexpr uint8_t DirectInputCommand = 0x20;
constexpr uint8_t SpeakerOnCommand = 0xD1;
constexpr uint8_t SpeakerOffCommand = 0xD3;
constexpr uint8_t StatusBit = 0x80;  // write status: busy; read status: a byte waits

// Modelled times of a DSP of the era: the reset answer comes some 30 us after the reset line
// falls; a command byte keeps the DSP busy for 8 us; a direct-mode conversion takes 12 us.
constexpr Ticks ResetAnswerTicks = TicksFromUs(30);
constexpr Ticks CommandBusyTicks = TicksFromUs(8);
constexpr Ticks ConversionTicks = TicksFromUs(12);

// Powered on with its reset line low and nothing to read; `input` is its input jack.
void PowerOn(const CardInput& input);
void PowerOff();

uint8_t Read(uint16_t offset);
void Write(uint16_t offset, uint8_t value);

bool SpeakerOn();
uint64_t ConversionCount();  // 20h commands taken since power-on

}  // namespace platform::dsp
