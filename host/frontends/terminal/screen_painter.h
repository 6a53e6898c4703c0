// Draws the PC's 80x25 video memory and its BIOS cursor in the terminal with curses: each cell
// as its code page 437 glyph in its colours. Keeps a shadow of what the terminal shows so only
// changed cells are sent, and shows the size notice instead while the terminal is too small.
// When to paint is the caller's choice (it limits the rate); input is not handled here.
#pragma once

#include <string>

namespace host::frontends::terminal::painter {

// After curses has started: chooses the colour mode, defines the colour pairs and makes the
// next paint a full one.
void Begin();

// Where curses cannot send Unicode (no UTF-8 locale): the frames and shades drawn with the
// terminal's line-drawing characters, the rest beyond ASCII as '?'.
void UseLineDrawing(bool line_drawing);

// The terminal now has this size: curses is told and everything is drawn anew.
void Resize(int columns, int rows);

// Whether the terminal shows something other than the video memory and the cursor as they
// are now.
bool Stale();

// Sends what changed, if anything did.
void Paint();

// A line from the host (what the card hears): below the PC's screen where the terminal has
// rows beyond its 25, wrapped onto them and cut where they end (StatusRows); else in the
// terminal's title, where it has one. Shown from the next paint; the PC's cells are never touched
// by it. `text` must be safe for the terminal already.
void SetStatus(const std::string& text);

// Whether the host's line goes to the terminal's title: the terminal has no row below the 25.
bool StatusInTitle();

}  // namespace host::frontends::terminal::painter
