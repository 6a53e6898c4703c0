#include "platform/machine.h"

#include <cstdio>
#include <exception>
#include <string>

#include "platform/bios.h"
#include "platform/cpu.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "platform/wiring.h"

namespace platform {
namespace {

// How much machine time may pass between two services of the front end: 1 ms keeps the
// keyboard fresh for polling loops and the pacing tight, at a negligible host cost.
constexpr Ticks ServiceIntervalTicks = TimerClockHz / 1000;

// Exit code for an exception that escaped the program: an internal fault, not a user error.
constexpr int InternalErrorExitCode = 70;

FrontEnd Installed;
Ticks NextService = 0;

struct MachineHalted {
  int exit_code;
  std::string message;
};

void ServiceIfDue() {
  if (Now() < NextService) return;
  NextService = Now() + ServiceIntervalTicks;
  if (Installed.Service) Installed.Service();
  if (Installed.Pace) Installed.Pace(Now());
}

}  // namespace

void InstallFrontEnd(const FrontEnd& front_end) {
  Installed = front_end;
}
const FrontEnd& CurrentFrontEnd() {
  return Installed;
}

void PowerOnMachine(const wiring::SoundCardFitting& card) {
  Installed = FrontEnd{};  // the front end of an earlier run sees nothing of this power-on
  wiring::UnwireAll();
  ResetClock();
  ClearMemory();
  ResetCpu();
  keyboard::Reset();
  wiring::WireMotherboard(card);
  bios::PowerOn();
  NextService = 0;
}

void Spend(Ticks ticks) {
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

int RunMachine(void (*program)()) {
  int exit_code = 0;
  std::string message;
  try {
    program();
  } catch (const MachineHalted& halt) {
    exit_code = halt.exit_code;
    message = halt.message;
  } catch (const std::exception& e) {
    exit_code = InternalErrorExitCode;
    message = std::string("quorvantelbrix: internal error: ") + e.what();
  } catch (...) {
    exit_code = InternalErrorExitCode;
    message = "quorvantelbrix: internal error";
  }
  if (Installed.Shutdown) Installed.Shutdown(exit_code, message);
  return exit_code;
}

void Halt(int exit_code, const std::string& message) {
  throw MachineHalted{exit_code, message};
}

}  // namespace platform
