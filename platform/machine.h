// The virtual PC as a whole: power-on, the cost of each platform operation in machine time,
// the place where that time is spent (paced, serviced, interrupts taken), and halting.
// A program runs inside RunMachine and ends by Halt, which unwinds back to it.
#pragma once

#include <string>

#include "platform/clock.h"
#include "platform/frontend.h"
#include "platform/wiring.h"

namespace platform {

// Modelled costs of platform operations, in timer-clock ticks (838 ns each).
constexpr Ticks PortAccessTicks = 1;    // an ISA bus cycle, about 1 us
constexpr Ticks ConsoleCallTicks = 6;   // a console library call, about 5 us
constexpr Ticks BiosCallTicks = 12;     // a BIOS service call, about 10 us
constexpr Ticks KeyPollTicks = 24;      // a keyboard test, about 20 us
constexpr Ticks ImageCopyTicks = 2400;  // 4000 bytes into video memory, about 2 ms
// An empty counted loop runs about 0.2 us a pass on a 386-class machine.
constexpr uint32_t EmptyLoopPassesPerTick = 4;

// Exit code when Ctrl-Break ends the program while checking is on.
constexpr int BreakExitCode = 255;

// Resets the clock, memory, CPU and the motherboard devices, wires them with the sound card
// `card` names (none by default), then runs the BIOS's power-on.
void PowerOnMachine(const wiring::SoundCardFitting& card = {});

// Spends machine time on behalf of a platform operation: moves the clock, lets the front end
// service the screen and input, and keeps the clock from running ahead of the wall.
void Spend(Ticks ticks);

// A pause made of `passes` empty loop passes, with no clock: costs their machine time only.
void BusyLoop(uint32_t passes);

// Runs `program` on the machine until it halts; returns the exit code. Calls the front end's
// Shutdown on every way out, an escaping exception included.
int RunMachine(void (*program)());

[[noreturn]] void Halt(int exit_code, const std::string& message = {});

}  // namespace platform
