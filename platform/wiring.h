// Where every device sits on this machine: its port range and its interrupt line. The one
// place that knows addresses; devices see offsets, the wiring connects their outputs.
#pragma once

#include <cstdint>

namespace platform::wiring {

constexpr uint16_t PicCommandPort = 0x20;
constexpr uint16_t PicMaskPort = 0x21;
constexpr uint16_t PitBasePort = 0x40;  // 40h..43h: channel 0 count at 40h, mode byte at 43h
constexpr uint16_t PitModePort = 0x43;
constexpr int TimerIrq = 0;

// Powers on and connects the motherboard's devices and the BIOS.
void WireMotherboard();
void UnwireAll();

}  // namespace platform::wiring
