// The 8253/8254 interval timer, channel 0: mode byte at offset 3, count at offset 0, output
// to IRQ 0 through a callback the wiring installs. Not modelled: channels 1 and 2 (accesses
// are taken and ignored), one-shot modes (every mode runs periodically), BCD counting (counted
// in binary), read-back (ignored), each such access counted; and the phase of a reload: a new
// count restarts the period when its last byte is written.
// A timer is an instance the wiring owns; its port handlers and its event take it as context.
#pragma once

#include <cstdint>

#include "board/clock.h"

namespace board::pit {

constexpr uint16_t CountOffset = 0;  // channel 0 count, port 40h on the PC
constexpr uint16_t ModeOffset = 3;   // mode byte, port 43h
constexpr uint16_t PortCount = 4;

constexpr uint32_t FullCount = 65536;  // a count of 0 stands for 65536
constexpr uint8_t PowerOnMode = 0x36;  // channel 0, low then high, mode 3, binary

// Channel 0's output, raised at the end of each period; `context` is the one it was powered on
// with.
using OutputCallback = void (*)(void* context);

// Channel 0's registers and its period's event. The timer's functions alone change them.
struct Channel {
  uint8_t mode = PowerOnMode;
  uint32_t count = FullCount;
  uint8_t pending_low = 0;
  bool low_written = false;  // lo/hi access: the next write is the high byte
  bool read_high = false;    // lo/hi access: the next read is the high byte
  uint16_t latched = 0;
  bool latch_valid = false;
  Ticks period_start = 0;
  EventId tick_event = NoEventId;
};

struct Timer {
  Channel channel0;
  // Accesses to what is not modelled: the other channels, read-back, one-shot modes, BCD.
  uint64_t unmodelled_accesses = 0;
  OutputCallback on_tick = nullptr;
  void* on_tick_context = nullptr;
};

// Count 65536 from now, as the BIOS leaves it.
void PowerOn(Timer& pit, OutputCallback on_tick, void* on_tick_context);
void PowerOff(Timer& pit);

// The port handlers: `context` is the Timer.
uint8_t Read(void* context, uint16_t offset);
void Write(void* context, uint16_t offset, uint8_t value);

}  // namespace board::pit
