// The screens the program can settle on, recognised from video memory: the splash, the main
// menu, the configuration menu with its two entries and two messages, and a tuning session
// waiting for a pluck, showing a verdict or naming a missing card; and the farewell screen
// the exit leaves. A screen is recognised only when every cell and attribute is one the
// program's writes give; anything else is Unknown. What leads from one to the next is not
// judged here.
#pragma once

#include <cstdint>

namespace fuzz {

enum class ScreenState {
  Splash,
  MainMenu,
  ConfigMenu,
  PortEntry,
  NoiseEntry,
  PortNotAvailable,
  NoCardFound,
  SessionCardMissing,
  SessionListening,
  SessionVerdict,
  Unknown,
};
constexpr int ScreenStateCount = static_cast<int>(ScreenState::Unknown) + 1;

const char* NameOf(ScreenState state);

// The screen as the program settles: about to pause for `pause_ms`, or to wait for a key
// (board::KeyWaitPause). Reads the settings the screens show (BasePort, NoiseLevel).
ScreenState ClassifySettledScreen(const uint8_t* video, int pause_ms);

// Blank white on black but for the farewell line in row 1.
bool ShowsFarewell(const uint8_t* video);

}  // namespace fuzz
