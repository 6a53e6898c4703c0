// The program's entry and its top level: start-up in its fixed order, the splash screen, the
// main menu loop for the rest of the program's life, and the one way out, ExitProgram.
#pragma once

namespace shell {

// Runs on the virtual PC; never returns: the program ends through ExitProgram.
[[noreturn]] void ProgramMain();

// Restores the cursor, leaves the farewell line on a white-on-black screen, ends with 0.
[[noreturn]] void ExitProgram();

inline constexpr char FarewellLine[] = "Thank you for using Quorvantelbrix !";

}  // namespace shell
