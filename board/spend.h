// Machine time spent by a platform operation: what each operation costs, the place where that
// time passes (interrupts taken at their own machine time, the front end serviced and paced),
// and the empty counted loop. The bus, video memory, the BIOS and the console library spend
// here; power-on, running and halting are the machine's.
#pragma once

#include <cstdint>

#include "board/clock.h"
#include "board/cpu.h"

namespace board {

// Modelled costs of platform operations, in timer-clock ticks (838 ns each).
constexpr Ticks PortAccessTicks = 1;    // an ISA bus cycle, about 1 us
constexpr Ticks ConsoleCallTicks = 6;   // a console library call, about 5 us
constexpr Ticks BiosCallTicks = 12;     // a BIOS service call, about 10 us
constexpr Ticks KeyPollTicks = 24;      // a keyboard test, about 20 us
constexpr Ticks ImageCopyTicks = 2400;  // 4000 bytes into video memory, about 2 ms
// An empty counted loop runs about 0.2 us a pass on a 386-class machine.
constexpr uint32_t EmptyLoopPassesPerTick = 4;

namespace spend_detail {
// When the front end is next serviced; 0 when a service is asked for. Written by spend.cpp
// alone.
extern Ticks NextServiceAt;
extern uint64_t ServicesDone;  // counts on for ever: a mark that moves with every service
extern bool FastForwarding;
void SpendWithEvents(Ticks ticks);
}  // namespace spend_detail

// Spends machine time on behalf of a platform operation: moves the clock, takes the interrupts
// that fall due, lets the front end service the screen and input, and keeps the clock from
// running ahead of the wall. A program polls a port hundreds of thousands of times a second,
// and almost always nothing falls due and no service is due: that case is inline.
inline void Spend(Ticks ticks) {
  Ticks target = Now() + ticks;
  if (target < clock_detail::EarliestAt && target < spend_detail::NextServiceAt) {
    clock_detail::CurrentTime = target;
    TakeInterrupts();
    return;
  }
  spend_detail::SpendWithEvents(ticks);
}

// The first machine time at which spending does more than move the clock: the next clock event
// or front-end service.
inline Ticks QuietUntil() {
  return clock_detail::EarliestAt < spend_detail::NextServiceAt ? clock_detail::EarliestAt
                                                                : spend_detail::NextServiceAt;
}

// A mark that moves whenever an event runs, the front end is serviced or an interrupt is taken:
// two equal marks around some operations say that only the clock moved between them.
inline uint64_t ActivityMark() {
  return clock_detail::EventsRun + spend_detail::ServicesDone + cpu_detail::RequestsTaken;
}

// Fast-forwarding: the board does not repeat work whose result it knows, a read a device says
// cannot change or a pass of a loop that changed nothing, and spends its machine time at once
// instead. What the program and the front end see, and when, stays the same. On unless a test
// or a comparison switches it off.
void SetFastForward(bool on);
inline bool FastForward() {
  return spend_detail::FastForwarding;
}

// Spends the time of as many repeats of an operation costing `each` ticks (`most` at most) as
// would each have moved the clock alone: ending before `steady_until` (when what the operation
// sees may change) and before QuietUntil, with no interrupt waiting to be taken. Returns how
// many; none unless fast-forwarding.
uint64_t SpendQuietRepeats(Ticks each, uint64_t most, Ticks steady_until = NoEvent);

// A pause made of `passes` empty loop passes, with no clock: costs their machine time only.
void BusyLoop(uint32_t passes);

// The front end is serviced and paced at the start of the next Spend, whatever machine time it
// was last serviced at: a device that needs wall time (a reset opening its input) gets it
// before its next event is due.
void RequestService();

// Forgets the installed front end and when it was last serviced: a power-on's fresh start.
void ResetService();

}  // namespace board
