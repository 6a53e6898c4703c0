// The calls between the machine and the worker's script that carries the page's messages: what
// the page sent (keys, the sound stream's news and its frames) is taken from the script's inbox
// when the machine asks, never pushed into the machine while it sleeps; what the machine shows
// (the screen, the lines, the status, its end) is posted to the page. Worker thread (the
// machine's), the only file that speaks to JavaScript.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/frontends/web/browser_keys.h"

namespace host::frontends::web::bridge {

struct KeyMessage {
  std::string key;  // as KeyboardEvent.key names it
  browser_keys::Modifiers modifiers;
};

// The page's sound stream as it last said: `generation` counts the streams it started (a new
// one after each start, each resume of a suspended context), `reason` says why none runs.
struct StreamNews {
  bool running = false;
  int generation = 0;
  int rate_hz = 0;
  int channels = 0;
  std::string name;    // the device the page opened
  std::string reason;  // why nothing runs; empty while it does
};

bool TakeKey(KeyMessage& key);
StreamNews StreamState();
// One chunk of interleaved frames of stream `generation` into `into` (room for `max_floats`);
// 0 when none waits. A chunk too big for the room is dropped.
int TakeAudio(float* into, int max_floats, int& channels, int& generation);

struct CursorShown {
  int row = 0;
  int column = 0;
  int start_line = 0;  // the BIOS's cursor shape: scan lines of an 8-line cell
  int end_line = 0;
  bool visible = false;
  bool operator==(const CursorShown&) const = default;
};

// The code page's 256 glyphs, once, so the page draws the cells as the terminal does.
void PostGlyphs(const char32_t* glyphs, int count);
void PostScreen(const uint8_t* video, int bytes, const CursorShown& cursor);
void PostLines(const std::vector<std::string>& lines);
void PostStatus(const std::string& status);
void PostEnded(int exit_code, const std::string& message);

// Gives the worker's event loop its turn for up to `ms`: a message for the machine (a key, the
// sound's news or frames) ends it at once.
void Yield(int ms);

}  // namespace host::frontends::web::bridge
