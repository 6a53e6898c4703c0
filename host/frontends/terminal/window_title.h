// The terminal's title while the tuner runs, where the terminal has one: it carries the host's
// status when no row below the PC's screen can. The titles the terminal showed before are
// saved on its own stack when the tuner first sets one and given back when it lets go.
// Sent after the picture, as the terminal takes it (screen_output); never from a signal
// handler.
#pragma once

#include <string>

namespace host::frontends::terminal::window_title {

// After curses has started: looks up how this terminal takes a title.
void Begin();

// The title is `text` (safe for the terminal already); nothing where the terminal has no title.
void Show(const std::string& text);

// The terminal's own titles again, if the tuner had set one: at every restore of the terminal
// and before a stop. The next full paint takes the title anew.
void GiveBack();

}  // namespace host::frontends::terminal::window_title
