// The ways out of the process that pass no front end's shutdown: exit() from anywhere, and an
// exception nothing catches. A front end that changed the terminal gives it back on those too.
#pragma once

namespace host::frontends::shared {

// Runs `restore` at exit, and before the terminate handler in force when an exception escapes.
// Once per process: a later call only changes which restore runs. `restore` must do nothing
// when there is nothing to give back.
void InstallSafetyNets(void (*restore)());

}  // namespace host::frontends::shared
