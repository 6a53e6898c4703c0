// Where every device sits on this machine: its port range and its interrupt line. The one
// place that knows addresses; devices see offsets, the wiring connects their outputs and, for
// the sound card, the input jack the board is fitted with.
#pragma once

#include <cstdint>
#include <string>

#include "board/devices/card_input.h"

namespace board::wiring {

constexpr uint16_t PicCommandPort = 0x20;
constexpr uint16_t PicMaskPort = 0x21;
constexpr uint16_t PitBasePort = 0x40;  // 40h..43h: channel 0 count at 40h, mode byte at 43h
constexpr uint16_t PitModePort = 0x43;
constexpr int TimerIrq = 0;

// The base ports a Sound Blaster's jumpers select; the card claims 16 ports from its base.
constexpr uint16_t SoundCardBasePorts[] = {0x210, 0x220, 0x230, 0x240, 0x250, 0x260};
constexpr uint16_t DefaultSoundCardPort = 0x220;

constexpr bool IsSoundCardBasePort(uint16_t port) {
  for (uint16_t p : SoundCardBasePorts)
    if (p == port) return true;
  return false;
}

struct SoundCardFitting {
  bool fitted = false;
  uint16_t base_port = DefaultSoundCardPort;
  CardInput input;
};

// Powers on and connects the motherboard's devices and, when `card` is fitted, the sound card
// at its port with its input.
void WireMotherboard(const SoundCardFitting& card);
void UnwireAll();

// What the program asked of the board's chips that no device models (the controller's
// rotation, the timer's other channels, ...), as one line for stderr naming each device and
// how often; empty when it asked nothing of the kind. Such a program runs on, its requests
// ignored: this is its trace.
std::string DescribeUnmodelledUses();

}  // namespace board::wiring
