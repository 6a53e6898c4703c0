// The virtual PC as a whole: power-on, running a program and halting. A program runs inside
// RunMachine and ends by Halt, which unwinds back to it. What operations cost and where that
// time is spent is the bottom unit spend.h.
#pragma once

#include <string>

#include "board/frontend.h"  // RunMachine ends through the installed front end
#include "board/wiring.h"

namespace board {

// Exit code when Ctrl-Break ends the program while checking is on.
constexpr int BreakExitCode = 255;

// Resets the clock, memory, CPU and the motherboard devices, wires them with the sound card
// `card` names (none by default), then runs the BIOS's power-on.
void PowerOnMachine(const wiring::SoundCardFitting& card = {});

// Runs `program` on the machine until it halts; returns the exit code. Calls the front end's
// `shutdown` hook on every way out, an escaping exception included.
int RunMachine(void (*program)());

[[noreturn]] void Halt(int exit_code, const std::string& message = {});

}  // namespace board
