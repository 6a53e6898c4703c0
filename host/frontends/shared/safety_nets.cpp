/*
 * Hooks one restore function into both exit() and std::terminate; the hooks read the pointer when
 * they run, so it can be exchanged after they are registered.
 */
#include "host/frontends/shared/safety_nets.h"

#include <cstdlib>
#include <exception>

namespace host::frontends::shared {
namespace {

void (*Restore)() = nullptr;
bool Installed = false;
std::terminate_handler PreviousTerminate = nullptr;

void RestoreAtExit() {
  if (Restore != nullptr) Restore();
}

[[noreturn]] void RestoreOnTerminate() {
  RestoreAtExit();
  if (PreviousTerminate != nullptr) PreviousTerminate();
  std::abort();
}

}  // namespace

void InstallSafetyNets(void (*restore)()) {
  Restore = restore;
  // Registering twice would make RestoreOnTerminate its own PreviousTerminate, calling itself
  // without end.
  if (Installed) return;
  Installed = true;
  std::atexit(RestoreAtExit);
  PreviousTerminate = std::set_terminate(RestoreOnTerminate);
}

}  // namespace host::frontends::shared
