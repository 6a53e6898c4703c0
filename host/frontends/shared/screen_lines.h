// The screen read as lines, for whoever cannot look at it (a screen reader, a braille display,
// a log, grep): each row's text without box drawing, shades and the shadow, its blanks squeezed
// to one; of each screen the reader has time to read, the rows that changed since the lines
// given last. Pure: video memory in, lines out; no I/O and no clock. Shared by the front ends
// that write lines. The program's own words it goes by (a verdict's value, the start of a
// capture, the verdicts the bell answers) are cues the app hands in: the host knows none.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "board/video.h"

namespace host::frontends::shared::screen_lines {

using ReadableScreen = std::array<std::string, board::ScreenRows>;

struct VerdictBell {
  std::string_view opening;  // a line that opens with this is the verdict
  int bells;                 // how often the bell answers it
};

// What the program's screens say that a reader is given by. Views of text that outlives every
// use; an empty cue never matches, so the cues of nothing join no rows, tell nothing at once and
// ring no bell.
struct ReaderCues {
  // A row that opens with this continues the row right above it.
  std::string_view continuation;
  // A row that newly shows this says that a capture started.
  std::string_view capture_start;
  std::span<const VerdictBell> verdicts;
};

// A pause a reader has time to read: a key wait, or a timed wait this long or longer. The
// 10 ms before a capture is none.
constexpr int LeastReadPauseMs = 500;
bool ReaderSettles(int pause_ms);

// Row `row0` (0-based) as a reader is given it: the glyphs of box drawing, shades and blocks
// (U+2500 to U+259F) read as blanks, runs of blanks squeezed to one, no blank at either end.
// Empty for a row with no text. Not ScreenRowText (screen_text.h), on purpose: that one keeps
// the row as drawn, frames, shadow and columns in place, for a terminal that shows it; a
// reader wants the words alone, and a frame redrawn or a value moved by a column is no change.
std::string ReadableRow(const uint8_t* video, int row0);
ReadableScreen ReadScreen(const uint8_t* video);

// The lines `now` gives a reader who was given `written` last, top to bottom: each row whose
// text changed and is not empty. A row that opens with the cues' continuation continues the
// row right above it (the value under a verdict): the two are one line, joined by a blank,
// given whole when either changed.
std::vector<std::string> ChangedLines(const ReadableScreen& now, const ReadableScreen& written,
                                      const ReaderCues& cues);

// Whether `now` newly shows the start of a capture, which a reader is told as soon as it shows
// rather than at the next pause: it says that the pluck was heard.
bool ShowsCaptureStart(const ReadableScreen& now, const ReadableScreen& written,
                       const ReaderCues& cues);

// How often the bell answers a line: as the cues' verdict it opens with says, never for a line
// that opens with none.
int VerdictBells(std::string_view line, const ReaderCues& cues);

// What a line front end has written so far, and what it writes next.
class LineTracker {
 public:
  // As if a blank screen had been written; the screens read by `cues` from now on.
  void Reset(const ReaderCues& cues);
  // The program settled on `video`: the lines to write, remembered as written.
  std::vector<std::string> Settled(const uint8_t* video);
  // The program runs: the lines to write at once (a capture has just started), else none.
  // Cheap while the video memory stays as it was.
  std::vector<std::string> Running(const uint8_t* video);

 private:
  ReaderCues cues_{};
  ReadableScreen written_{};
  std::array<uint8_t, board::ScreenImageBytes> seen_{};
};

}  // namespace host::frontends::shared::screen_lines
