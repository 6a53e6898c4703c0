/*
 * Turns the text screen in video memory into lines for a reader and reports only what is new.
 * ReadScreen reduces the cells to plain rows, ChangedLines compares them with the rows last
 * written and joins continuations. LineTracker keeps that state between calls: Settled reports
 * every change, while Running reports only once a capture cue has newly appeared.
 */
#include "host/frontends/shared/screen_lines.h"

#include <cstring>

#include "board/frontend.h"
#include "host/frontends/shared/cp437.h"
#include "host/utf8.h"

namespace host::frontends::shared::screen_lines {
namespace {

// Box drawing (U+2500-U+257F) and block elements with the shades (U+2580-U+259F): the frames,
// the backdrop, the shadow, the progress track and its marks.
constexpr char32_t FirstDrawingGlyph = U'\u2500';
constexpr char32_t LastDrawingGlyph = U'\u259F';

bool ReadsAsBlank(char32_t glyph) {
  return glyph == U' ' || glyph == U'\u00A0' ||
         (glyph >= FirstDrawingGlyph && glyph <= LastDrawingGlyph);
}

// An empty cue matches nothing here, whereas starts_with alone would accept it for every text.
bool OpensWith(std::string_view text, std::string_view cue) {
  return !cue.empty() && text.starts_with(cue);
}

}  // namespace

bool ReaderSettles(int pause_ms) {
  return pause_ms == board::KeyWaitPause || pause_ms >= LeastReadPauseMs;
}

std::string ReadableRow(const uint8_t* video, int row0) {
  const uint8_t* cells = video + row0 * board::ScreenColumns * board::BytesPerCell;
  std::string text;
  bool blank_before = false;
  for (int column = 0; column < board::ScreenColumns; ++column) {
    char32_t glyph = cp437::GlyphOf(cells[column * board::BytesPerCell]);
    if (ReadsAsBlank(glyph)) {
      blank_before = true;
      continue;
    }
    // A gap is written only ahead of a later glyph, so leading and trailing blanks vanish and a
    // run shrinks to one space: a frame bar, two spaces, "Level:", three spaces, "5" and a bar
    // give "Level: 5".
    if (blank_before && !text.empty()) text += ' ';
    blank_before = false;
    AppendUtf8(glyph, text);
  }
  return text;
}

ReadableScreen ReadScreen(const uint8_t* video) {
  ReadableScreen screen;
  for (int row = 0; row < board::ScreenRows; ++row) screen[row] = ReadableRow(video, row);
  return screen;
}

std::vector<std::string> ChangedLines(const ReadableScreen& now, const ReadableScreen& written,
                                      const ReaderCues& cues) {
  std::vector<std::string> lines;
  for (int row = 0; row < board::ScreenRows; ++row) {
    if (now[row].empty()) continue;
    std::string line = now[row];
    bool changed = now[row] != written[row];
    // Rows taken here are skipped by the outer loop. If only the second row of a joined pair
    // changed, the whole line is reported again.
    while (row + 1 < board::ScreenRows && OpensWith(now[row + 1], cues.continuation)) {
      ++row;
      line += ' ';
      line += now[row];
      changed = changed || now[row] != written[row];
    }
    if (changed) lines.push_back(std::move(line));
  }
  return lines;
}

bool ShowsCaptureStart(const ReadableScreen& now, const ReadableScreen& written,
                       const ReaderCues& cues) {
  if (cues.capture_start.empty()) return false;
  for (int row = 0; row < board::ScreenRows; ++row) {
    // The cue's row must itself have changed; a cue left standing from an earlier report does not
    // count.
    if (now[row] != written[row] && now[row].find(cues.capture_start) != std::string::npos)
      return true;
  }
  return false;
}

int VerdictBells(std::string_view line, const ReaderCues& cues) {
  // The first matching opening wins, so a longer opening must precede a shorter one that begins
  // it.
  for (const VerdictBell& verdict : cues.verdicts) {
    if (OpensWith(line, verdict.opening)) return verdict.bells;
  }
  return 0;
}

void LineTracker::Reset(const ReaderCues& cues) {
  cues_ = cues;
  written_ = ReadableScreen{};
  seen_.fill(0);
}

std::vector<std::string> LineTracker::Settled(const uint8_t* video) {
  ReadableScreen now = ReadScreen(video);
  std::vector<std::string> lines = ChangedLines(now, written_, cues_);
  written_ = std::move(now);
  return lines;
}

std::vector<std::string> LineTracker::Running(const uint8_t* video) {
  // Compares raw cells, attributes included, so an unchanged screen costs no decoding.
  if (std::memcmp(seen_.data(), video, seen_.size()) == 0) return {};
  std::memcpy(seen_.data(), video, seen_.size());
  ReadableScreen now = ReadScreen(video);
  // written_ stays as it was, so changes passed over here are still reported by a later call if
  // they remain on the screen.
  if (!ShowsCaptureStart(now, written_, cues_)) return {};
  std::vector<std::string> lines = ChangedLines(now, written_, cues_);
  written_ = std::move(now);
  return lines;
}

}  // namespace host::frontends::shared::screen_lines
