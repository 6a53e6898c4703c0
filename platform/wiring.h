// Where every device sits on this machine: its port range and its interrupt line. The one
// place that knows addresses; devices see offsets, the wiring connects their outputs and, for
// the sound card, its input jack.
#pragma once

#include <cstdint>

#include "platform/audio/card_input.h"

namespace platform::wiring {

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
  audio::CardInput input;
};

// The card in the machine's slot, in force from the next power-on: no card until fitted.
void FitSoundCard(const SoundCardFitting& fitting);
const SoundCardFitting& FittedSoundCard();

// Powers on and connects the motherboard's devices, the BIOS and the fitted card.
void WireMotherboard();
void UnwireAll();

}  // namespace platform::wiring
