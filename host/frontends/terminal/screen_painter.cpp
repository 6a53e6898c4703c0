#include "host/frontends/terminal/screen_painter.h"

#include <curses.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/bios.h"
#include "board/video.h"
#include "host/frontends/shared/cp437.h"
#include "host/frontends/terminal/colour_map.h"
#include "host/frontends/terminal/line_drawing.h"
#include "host/frontends/terminal/size_notice.h"
#include "host/frontends/terminal/status_rows.h"
#include "host/frontends/terminal/window_title.h"

namespace host::frontends::terminal::painter {
namespace cp437 = shared::cp437;

namespace {

constexpr int CellCount = board::ScreenColumns * board::ScreenRows;
constexpr int AttributeCount = 256;
constexpr int PcColourCount = 16;
constexpr int PcBackgroundCount = 8;
constexpr int HiddenCursorVisibility = 0;
constexpr int NormalCursorVisibility = 1;
// Among a desktop's windows the title names the program it is about.
constexpr const char* TitlePrefix = "quorvantelbrix: ";

// The colour map's numbering is curses' own.
static_assert(COLOR_BLACK == 0 && COLOR_RED == 1 && COLOR_GREEN == 2 && COLOR_YELLOW == 3 &&
              COLOR_BLUE == 4 && COLOR_MAGENTA == 5 && COLOR_CYAN == 6 && COLOR_WHITE == 7);

struct CursesLook {
  attr_t attributes = A_NORMAL;
  short pair = 0;
};

struct CursorState {
  bool visible = false;
  int column = 0;
  int row = 0;
  bool operator==(const CursorState&) const = default;
};

ColourMode Mode = ColourMode::Monochrome;
std::array<CursesLook, AttributeCount> Looks;
uint8_t Shadow[board::ScreenImageBytes];
CursorState ShownCursor;
std::string
    Status;  // the host's line, on the rows below the PC's screen or in the terminal's title
bool StatusDue = false;
int ShownVisibility = -1;  // what curs_set was last told; -1 before the first paint
bool FullPaintDue = true;
bool Fits = true;
bool NoticeDue = false;
int TerminalColumns = 0;
int TerminalRows = 0;
bool LineDrawing = false;

void DefineColours() {
  Mode = ColourMode::Monochrome;
  if (!ColourRefused(std::getenv("NO_COLOR")) && has_colors() && start_color() == OK)
    Mode = ChooseColourMode(true, COLORS, COLOR_PAIRS);
  int foregrounds = Mode == ColourMode::Sixteen ? PcColourCount : PcColourCount / 2;
  if (Mode != ColourMode::Monochrome) {
    for (int background = 0; background < PcBackgroundCount; ++background) {
      for (int foreground = 0; foreground < foregrounds; ++foreground) {
        short fg = CursesColourOf(foreground);
        short bg = CursesColourOf(background);
        short pair = PairOf(fg, bg, Mode);
        if (pair > 0) init_pair(pair, fg, bg);
      }
    }
  }
  for (int attribute = 0; attribute < AttributeCount; ++attribute) {
    CellLook look = LookOf(static_cast<uint8_t>(attribute), Mode);
    CursesLook& curses_look = Looks[attribute];
    curses_look.pair = look.pair;
    curses_look.attributes = A_NORMAL;
    if (look.bold) curses_look.attributes |= A_BOLD;
    if (look.blink) curses_look.attributes |= A_BLINK;
    if (look.reverse) curses_look.attributes |= A_REVERSE;
  }
}

CursorState CurrentCursor() {
  CursorState cursor;
  cursor.visible = (board::bios::CursorShape() & board::bios::CursorHiddenBit) == 0;
  cursor.column = std::clamp(board::bios::CursorColumn(), 0, board::ScreenColumns - 1);
  cursor.row = std::clamp(board::bios::CursorRow(), 0, board::ScreenRows - 1);
  return cursor;
}

void SetVisibility(int visibility) {
  if (visibility == ShownVisibility) return;
  curs_set(visibility);
  ShownVisibility = visibility;
}

void DrawCell(int index, uint8_t code, uint8_t attribute) {
  const CursesLook& look = Looks[attribute];
  if (LineDrawing) {
    char letter = line_drawing::LetterOf(code);
    chtype glyph =
        letter != 0 ? NCURSES_ACS(letter)
                    : static_cast<chtype>(static_cast<unsigned char>(line_drawing::AsciiOf(code)));
    mvaddch(index / board::ScreenColumns, index % board::ScreenColumns,
            glyph | look.attributes | static_cast<chtype>(COLOR_PAIR(look.pair)));
    return;
  }
  wchar_t text[] = {static_cast<wchar_t>(cp437::GlyphOf(code)), L'\0'};
  cchar_t cell;
  setcchar(&cell, text, look.attributes, look.pair, nullptr);
  // The bottom right cell reports an error (the cursor cannot move past it) but is drawn.
  mvadd_wch(index / board::ScreenColumns, index % board::ScreenColumns, &cell);
}

void DrawNotice() {
  erase();
  std::vector<std::string> lines =
      WrapToWidth(SizeNotice(TerminalColumns, TerminalRows), TerminalColumns);
  int top = std::max(0, (TerminalRows - static_cast<int>(lines.size())) / 2);
  for (size_t i = 0; i < lines.size() && top + static_cast<int>(i) < TerminalRows; ++i) {
    int left = std::max(0, (TerminalColumns - static_cast<int>(lines[i].size())) / 2);
    mvaddnstr(top + static_cast<int>(i), left, lines[i].c_str(), TerminalColumns - left);
  }
  SetVisibility(HiddenCursorVisibility);
}

// The host's line goes to the rows below the PC's screen where the terminal has them, else
// to its title: never onto the PC's cells.
void ShowStatusInTitle() {
  if (TerminalRows > board::ScreenRows || Status.empty())
    window_title::GiveBack();
  else
    window_title::Show(TitlePrefix + Status);
}

}  // namespace

void Begin() {
  DefineColours();
  window_title::Begin();
  erase();
  TerminalColumns = COLS;
  TerminalRows = LINES;
  Fits = ScreenFits(TerminalColumns, TerminalRows);
  NoticeDue = !Fits;
  FullPaintDue = true;
  ShownVisibility = -1;
}

void UseLineDrawing(bool line_drawing) {
  LineDrawing = line_drawing;
  FullPaintDue = true;
}

void Resize(int columns, int rows) {
  if (columns > 0 && rows > 0) resizeterm(rows, columns);
  TerminalColumns = COLS;
  TerminalRows = LINES;
  Fits = ScreenFits(TerminalColumns, TerminalRows);
  NoticeDue = !Fits;
  FullPaintDue = true;
  // The terminal may have lost or reflowed what it showed: send every cell again.
  clearok(curscr, TRUE);
  erase();
}

void SetStatus(const std::string& text) {
  if (text == Status) return;
  Status = text;
  StatusDue = true;
}

bool StatusInTitle() {
  return TerminalRows <= board::ScreenRows;
}

bool Stale() {
  if (!Fits) return NoticeDue;
  return FullPaintDue || StatusDue ||
         std::memcmp(Shadow, board::VideoMemory(), board::ScreenImageBytes) != 0 ||
         !(CurrentCursor() == ShownCursor);
}

void Paint() {
  if (!Fits) {
    if (!NoticeDue) return;
    DrawNotice();
    NoticeDue = false;
    refresh();
    return;
  }
  const uint8_t* video = board::VideoMemory();
  if (StatusDue || FullPaintDue) ShowStatusInTitle();
  bool status_drawn = false;
  if ((StatusDue || FullPaintDue) && TerminalRows > board::ScreenRows) {
    attrset(A_NORMAL);
    int rows = TerminalRows - board::ScreenRows;
    std::vector<std::string> laid = StatusRows(Status, TerminalColumns, rows);
    // Each row cleared before it is written: a row written to its last column leaves the
    // cursor on the next, which a clear after it would wipe.
    for (int row = 0; row < rows; ++row) {
      move(board::ScreenRows + row, 0);
      clrtoeol();
      if (static_cast<size_t>(row) < laid.size())
        mvaddstr(board::ScreenRows + row, 0, laid[static_cast<size_t>(row)].c_str());
    }
    status_drawn = true;
  }
  StatusDue = false;
  // Called only when Stale: nothing new was told there, by one comparison.
  bool changed = FullPaintDue || status_drawn;
  for (int index = 0; index < CellCount; ++index) {
    const uint8_t* cell = video + index * board::BytesPerCell;
    uint8_t* shown = Shadow + index * board::BytesPerCell;
    if (!FullPaintDue && cell[0] == shown[0] && cell[1] == shown[1]) continue;
    DrawCell(index, cell[0], cell[1]);
    shown[0] = cell[0];
    shown[1] = cell[1];
    changed = true;
  }
  CursorState cursor = CurrentCursor();
  changed = changed || !(cursor == ShownCursor);
  FullPaintDue = false;
  if (!changed) return;
  ShownCursor = cursor;
  SetVisibility(cursor.visible ? NormalCursorVisibility : HiddenCursorVisibility);
  // Drawing moved curses' cursor; the terminal's cursor goes where the BIOS has it.
  move(cursor.row, cursor.column);
  refresh();
}

}  // namespace host::frontends::terminal::painter
