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
  if (Installed.service) Installed.service();
  if (Installed.pace) Installed.pace(Now());
}

}  // namespace

Ticks spend_detail::NextServiceAt = 0;

void InstallFrontEnd(const FrontEnd& front_end) {
  Installed = front_end;
}
const FrontEnd& CurrentFrontEnd() {
  return Installed;
}

void RequestService() {
  ServiceRequested = true;
  spend_detail::NextServiceAt = 0;  // off the inline path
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
