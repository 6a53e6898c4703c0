// The machine clock and its event scheduler: one time base, counted in ticks of the 1193180 Hz
// timer clock, and a handful of events scheduled at machine times. Devices are functions of
// this clock; nothing here sleeps. Pacing to the wall clock lives in the front end's idle hook.
#pragma once

#include <cstdint>

namespace platform {

using Ticks = uint64_t;

constexpr uint32_t TimerClockHz = 1193180;
constexpr Ticks NoEvent = UINT64_MAX;

constexpr Ticks TicksFromMs(uint64_t ms) {
  return ms * TimerClockHz / 1000;
}
constexpr Ticks TicksFromUs(uint64_t us) {
  return us * TimerClockHz / 1000000;
}

// Told how many ticks after its due time it actually runs.
using EventCallback = void (*)(Ticks late_ticks);
using EventId = int;
constexpr EventId NoEventId = -1;

Ticks Now();
void ResetClock();  // time 0, no events

EventId ScheduleEvent(Ticks at, EventCallback callback);
void CancelEvent(EventId id);
Ticks NextEventTime();  // NoEvent when nothing is scheduled

// Moves time forward, running every event due on the way, in time order. Callbacks may
// schedule further events, which run in the same call when they fall due before `target`.
void AdvanceTo(Ticks target);
inline void Advance(Ticks dt) {
  AdvanceTo(Now() + dt);
}

}  // namespace platform
