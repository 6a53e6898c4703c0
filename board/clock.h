// The machine clock and its event scheduler: one time base, counted in ticks of the 1193180 Hz
// timer clock, and a handful of events scheduled at machine times. Devices are functions of
// this clock; nothing here sleeps. Pacing to the wall clock lives in the front end's idle hook.
#pragma once

#include <cmath>
#include <cstdint>

namespace board {

using Ticks = uint64_t;

constexpr uint32_t TimerClockHz = 1193180;
constexpr Ticks NoEvent = UINT64_MAX;

constexpr Ticks TicksFromMs(uint64_t ms) {
  return ms * TimerClockHz / 1000;
}
constexpr Ticks TicksFromUs(uint64_t us) {
  return us * TimerClockHz / 1000000;
}
// The tick nearest to `seconds` of machine time.
inline Ticks TicksFromSeconds(double seconds) {
  return static_cast<Ticks>(std::llround(seconds * TimerClockHz));
}

// Machine time back in the host's units. Whole seconds are taken apart from the rest, so that
// no product overflows and a long run keeps every digit.
constexpr uint64_t WholeSecondsFromTicks(Ticks ticks) {
  return ticks / TimerClockHz;
}
constexpr uint64_t MsFromTicks(Ticks ticks) {  // rounded down
  return ticks / TimerClockHz * 1000 + ticks % TimerClockHz * 1000 / TimerClockHz;
}
constexpr double SecondsFromTicks(Ticks ticks) {
  return static_cast<double>(ticks / TimerClockHz) +
         static_cast<double>(ticks % TimerClockHz) / TimerClockHz;
}

// Told how many ticks after its due time it actually runs, and handed the context it was
// scheduled with: a device's own instance. The bare form is for a source with no state of
// its own (a front end's time limit).
using ContextEventCallback = void (*)(void* context, Ticks late_ticks);
using EventCallback = void (*)(Ticks late_ticks);
using EventId = int;
constexpr EventId NoEventId = -1;

// The clock's state, written by clock.cpp alone. Every platform operation reads it, so the
// reads and the common advance with nothing due are inline.
namespace clock_detail {
extern Ticks CurrentTime;
extern Ticks EarliestAt;    // of the earliest event; NoEvent when none
extern uint64_t EventsRun;  // counts on for ever: a mark that moves with every event run
void RunDueEvents(Ticks target);
}  // namespace clock_detail

inline Ticks Now() {
  return clock_detail::CurrentTime;
}
void ResetClock();  // time 0, no events

EventId ScheduleEvent(Ticks at, ContextEventCallback callback, void* context);
EventId ScheduleEvent(Ticks at, EventCallback callback);
void CancelEvent(EventId id);
// NoEvent when nothing is scheduled.
inline Ticks NextEventTime() {
  return clock_detail::EarliestAt;
}

// Moves time forward, running every event due on the way, in time order. Callbacks may
// schedule further events, which run in the same call when they fall due before `target`.
inline void AdvanceTo(Ticks target) {
  if (clock_detail::EarliestAt <= target) {
    clock_detail::RunDueEvents(target);
  } else if (target > clock_detail::CurrentTime) {
    clock_detail::CurrentTime = target;
  }
}
inline void Advance(Ticks dt) {
  AdvanceTo(Now() + dt);
}

}  // namespace board
