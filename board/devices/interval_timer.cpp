/*
 * Channel 0 runs as a self-renewing event on the machine clock: a completed count write schedules
 * the end of a period, and Tick schedules the next one and calls the output callback. Nothing
 * counts down in between; reads work the current count out from the clock and period_start.
 * PowerOn starts the first period and PowerOff ends the chain.
 */
#include "board/devices/interval_timer.h"

namespace board::pit {
namespace {

constexpr uint8_t ChannelMask = 0xC0;
constexpr uint8_t Channel0 = 0x00;
constexpr uint8_t AccessMask = 0x30;
constexpr uint8_t AccessLatch = 0x00;
constexpr uint8_t AccessLowOnly = 0x10;
constexpr uint8_t AccessHighOnly = 0x20;
constexpr uint8_t AccessLowHigh = 0x30;
constexpr uint8_t BcdBit = 0x01;
// Modes 2 and 3 (and their aliases 6 and 7) run periodically; the others are one-shots.
constexpr uint8_t PeriodicModeBit = 0x04;

Timer& Of(void* context) {
  return *static_cast<Timer*>(context);
}

void ScheduleTick(Timer& pit);

void Tick(void* context, Ticks late) {
  Timer& pit = Of(context);
  pit.channel0.tick_event = NoEventId;
  // An event due at 1000 but run at 1003 has late 3, so the new period starts at 1000.
  pit.channel0.period_start = Now() - late;  // keep the exact cadence even when run late
  // Scheduled before the callback runs, so that a callback that reloads or powers off the timer
  // cancels the live event.
  ScheduleTick(pit);
  if (pit.on_tick) pit.on_tick(pit.on_tick_context);
}

void ScheduleTick(Timer& pit) {
  Channel& ch = pit.channel0;
  ch.tick_event = ScheduleEvent(ch.period_start + ch.count, Tick, &pit);
}

void LoadCount(Timer& pit, uint32_t raw) {
  Channel& ch = pit.channel0;
  // Turning 0 into 65536 here also keeps CurrentCount from dividing by zero.
  ch.count = raw == 0 ? FullCount : raw;
  CancelEvent(ch.tick_event);
  ch.period_start = Now();
  ScheduleTick(pit);
}

uint16_t CurrentCount(const Channel& ch) {
  // The remainder covers an overdue tick: with a count of 1000 and 1300 ticks elapsed, 300 belong
  // to the next period and 700 is read.
  Ticks elapsed = (Now() - ch.period_start) % ch.count;
  return static_cast<uint16_t>(ch.count - elapsed);  // 65536 reads as 0
}

}  // namespace

void PowerOn(Timer& pit, OutputCallback on_tick, void* on_tick_context) {
  pit = Timer{};
  pit.channel0.period_start = Now();
  pit.on_tick = on_tick;
  pit.on_tick_context = on_tick_context;
  ScheduleTick(pit);
}

void PowerOff(Timer& pit) {
  // Cancelled first, since the reset below wipes the event's id.
  CancelEvent(pit.channel0.tick_event);
  pit = Timer{};
}

uint8_t Read(void* context, uint16_t offset) {
  Timer& pit = Of(context);
  if (offset != CountOffset) {
    if (offset != ModeOffset) ++pit.unmodelled_accesses;  // channel 1 or 2
    return 0xFF;
  }
  Channel& ch = pit.channel0;
  uint16_t value = ch.latch_valid ? ch.latched : CurrentCount(ch);
  uint8_t access = ch.mode & AccessMask;
  if (access == AccessHighOnly) {
    ch.latch_valid = false;
    return static_cast<uint8_t>(value >> 8);
  }
  if (access == AccessLowHigh && ch.read_high) {
    ch.read_high = false;
    ch.latch_valid = false;
    return static_cast<uint8_t>(value >> 8);
  }
  // The latch outlives the low byte, so that the high byte comes from the same captured value.
  if (access == AccessLowHigh)
    ch.read_high = true;
  else
    ch.latch_valid = false;
  return static_cast<uint8_t>(value & 0xFF);
}

void Write(void* context, uint16_t offset, uint8_t value) {
  Timer& pit = Of(context);
  Channel& ch = pit.channel0;
  if (offset == ModeOffset) {
    if ((value & ChannelMask) != Channel0) {
      ++pit.unmodelled_accesses;
      return;
    }
    if ((value & AccessMask) == AccessLatch) {
      ch.latched = CurrentCount(ch);
      ch.latch_valid = true;
      ch.read_high = false;
      return;
    }
    if ((value & PeriodicModeBit) == 0 || (value & BcdBit) != 0) ++pit.unmodelled_accesses;
    ch.mode = value;
    ch.low_written = false;
    ch.read_high = false;
    return;
  }
  if (offset != CountOffset) {
    ++pit.unmodelled_accesses;
    return;
  }
  switch (ch.mode & AccessMask) {
    case AccessLowOnly:
      LoadCount(pit, value);
      break;
    case AccessHighOnly:
      LoadCount(pit, static_cast<uint32_t>(value) << 8);
      break;
    default:
      if (!ch.low_written) {
        ch.pending_low = value;
        ch.low_written = true;
      } else {
        ch.low_written = false;
        // E8h then 03h loads 03E8h, or 1000; until this second byte the old count keeps running.
        LoadCount(pit, ch.pending_low | (static_cast<uint32_t>(value) << 8));
      }
  }
}

}  // namespace board::pit
