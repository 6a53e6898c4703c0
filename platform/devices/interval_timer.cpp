#include "platform/devices/interval_timer.h"

namespace platform::pit {
namespace {

constexpr uint8_t ChannelMask = 0xC0;
constexpr uint8_t Channel0 = 0x00;
constexpr uint8_t AccessMask = 0x30;
constexpr uint8_t AccessLatch = 0x00;
constexpr uint8_t AccessLowOnly = 0x10;
constexpr uint8_t AccessHighOnly = 0x20;
constexpr uint8_t AccessLowHigh = 0x30;
constexpr uint8_t PowerOnMode = 0x36;  // channel 0, low then high, mode 3, binary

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

Channel Ch;
OutputCallback OnTick = nullptr;

void ScheduleTick();

void Tick(Ticks late) {
  Ch.tick_event = NoEventId;
  Ch.period_start = Now() - late;  // keep the exact cadence even when run late
  ScheduleTick();
  if (OnTick) OnTick();
}

void ScheduleTick() {
  Ch.tick_event = ScheduleEvent(Ch.period_start + Ch.count, Tick);
}

void LoadCount(uint32_t raw) {
  Ch.count = raw == 0 ? FullCount : raw;
  CancelEvent(Ch.tick_event);
  Ch.period_start = Now();
  ScheduleTick();
}

uint16_t CurrentCount() {
  Ticks elapsed = (Now() - Ch.period_start) % Ch.count;
  return static_cast<uint16_t>(Ch.count - elapsed);  // 65536 reads as 0
}

}  // namespace

void PowerOn(OutputCallback on_tick) {
  OnTick = on_tick;
  Ch = Channel{};
  Ch.period_start = Now();
  ScheduleTick();
}

void PowerOff() {
  CancelEvent(Ch.tick_event);
  Ch = Channel{};
  OnTick = nullptr;
}

uint8_t Read(uint16_t offset) {
  if (offset != CountOffset) return 0xFF;
  uint16_t value = Ch.latch_valid ? Ch.latched : CurrentCount();
  uint8_t access = Ch.mode & AccessMask;
  if (access == AccessHighOnly) {
    Ch.latch_valid = false;
    return static_cast<uint8_t>(value >> 8);
  }
  if (access == AccessLowHigh && Ch.read_high) {
    Ch.read_high = false;
    Ch.latch_valid = false;
    return static_cast<uint8_t>(value >> 8);
  }
  if (access == AccessLowHigh)
    Ch.read_high = true;
  else
    Ch.latch_valid = false;
  return static_cast<uint8_t>(value & 0xFF);
}

void Write(uint16_t offset, uint8_t value) {
  if (offset == ModeOffset) {
    if ((value & ChannelMask) != Channel0) return;
    if ((value & AccessMask) == AccessLatch) {
      Ch.latched = CurrentCount();
      Ch.latch_valid = true;
      Ch.read_high = false;
      return;
    }
    Ch.mode = value;
    Ch.low_written = false;
    Ch.read_high = false;
    return;
  }
  if (offset != CountOffset) return;
  switch (Ch.mode & AccessMask) {
    case AccessLowOnly:
      LoadCount(value);
      break;
    case AccessHighOnly:
      LoadCount(static_cast<uint32_t>(value) << 8);
      break;
    default:
      if (!Ch.low_written) {
        Ch.pending_low = value;
        Ch.low_written = true;
      } else {
        Ch.low_written = false;
        LoadCount(Ch.pending_low | (static_cast<uint32_t>(value) << 8));
      }
  }
}

uint32_t Channel0Count() {
  return Ch.count;
}

}  // namespace platform::pit
