#include "board/spend.h"

#include "board/frontend.h"

namespace board {
namespace {

// How much machine time may pass between two services of the front end: 1 ms keeps the
// keyboard fresh for polling loops and the pacing tight, at a negligible host cost.
constexpr Ticks ServiceIntervalTicks = TimerClockHz / 1000;

FrontEnd Installed;
Ticks NextService = 0;
bool ServiceRequested = false;

void ServiceIfDue() {
  if (Now() < NextService) return;
  NextService = Now() + ServiceIntervalTicks;
  spend_detail::NextServiceAt = NextService;
  ++spend_detail::ServicesDone;
  if (Installed.service) Installed.service();
  if (Installed.pace) Installed.pace(Now());
}

}  // namespace

Ticks spend_detail::NextServiceAt = 0;
uint64_t spend_detail::ServicesDone = 0;
bool spend_detail::FastForwarding = true;

void SetFastForward(bool on) {
  spend_detail::FastForwarding = on;
}

uint64_t SpendQuietRepeats(Ticks each, uint64_t most, Ticks steady_until) {
  if (!FastForward() || each == 0 || most == 0 || InterruptWaiting()) return 0;
  Ticks limit = QuietUntil() < steady_until ? QuietUntil() : steady_until;
  // Repeat j ends at Now() + j x each, and moves the clock alone while that is before `limit`.
  if (limit <= Now() + each) return 0;
  uint64_t repeats = (limit - 1 - Now()) / each;
  if (repeats > most) repeats = most;
  clock_detail::CurrentTime += repeats * each;
  return repeats;
}

void InstallFrontEnd(const FrontEnd& front_end) {
  Installed = front_end;
}
const FrontEnd& CurrentFrontEnd() {
  return Installed;
}

void RequestService() {
  ServiceRequested = true;
  spend_detail::NextServiceAt = 0;  // off the inline path, and no repeats spent at once
}

void ResetService() {
  Installed = FrontEnd{};
  NextService = 0;
  spend_detail::NextServiceAt = 0;
  ServiceRequested = false;
}

void spend_detail::SpendWithEvents(Ticks ticks) {
  if (ServiceRequested) {
    ServiceRequested = false;
    NextService = Now();
    ServiceIfDue();
  }
  // A request that falls due within an operation's time is taken at its own machine time, as
  // a processor takes it at the next instruction boundary; a handler's time adds to the
  // operation's. Taken only at the end, a timer tick would wait behind a console call, and a
  // sample read from the handler would drift by that much.
  Ticks left = ticks;
  for (;;) {
    Ticks next = NextEventTime();
    if (next == NoEvent || next - Now() >= left) break;
    left -= next - Now();
    AdvanceTo(next);
    TakeInterrupts();
  }
  Advance(left);
  TakeInterrupts();
  ServiceIfDue();
}

void BusyLoop(uint32_t passes) {
  Spend(passes / EmptyLoopPassesPerTick);
}

}  // namespace board
