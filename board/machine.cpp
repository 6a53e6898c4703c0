#include "board/machine.h"

#include <cstdio>
#include <exception>
#include <string>

#include "board/bios.h"
#include "board/cpu.h"
#include "board/frontend.h"
#include "board/keyboard.h"
#include "board/memory.h"
#include "board/spend.h"
#include "board/wiring.h"

namespace board {
namespace {

// Exit code for an exception that escaped the program: an internal fault, not a user error.
constexpr int InternalErrorExitCode = 70;

struct MachineHalted {
  int exit_code;
  std::string message;
};

}  // namespace

void PowerOnMachine(const wiring::SoundCardFitting& card) {
  ResetService();  // the front end of an earlier run sees nothing of this power-on
  wiring::UnwireAll();
  ResetClock();
  ClearMemory();
  ResetCpu();
  keyboard::Reset();
  wiring::WireMotherboard(card);
  bios::PowerOn();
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
  if (CurrentFrontEnd().shutdown) CurrentFrontEnd().shutdown(exit_code, message);
#ifndef NDEBUG
  // Once the front end has given the terminal back: a program that leans on a chip feature
  // the board does not model fails with a trace, in a debug build.
  std::string unmodelled = wiring::DescribeUnmodelledUses();
  if (!unmodelled.empty()) std::fprintf(stderr, "%s\n", unmodelled.c_str());
#endif
  return exit_code;
}

void Halt(int exit_code, const std::string& message) {
  throw MachineHalted{exit_code, message};
}

}  // namespace board
