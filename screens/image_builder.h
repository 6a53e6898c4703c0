// Builds a 4000-byte text screen image at compile time from rows described as runs of cells:
// columns, a character repeated or a text filling exactly those columns, and an attribute.
// The runs of a row must cover columns 1 to 80 in order; the build fails otherwise.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace screens {

constexpr int ImageColumns = 80;
constexpr int ImageRows = 25;
constexpr size_t ImageBytes = ImageColumns * ImageRows * 2;

using Image = std::array<uint8_t, ImageBytes>;

// Code page 437 characters and attributes of the three screens.
constexpr uint8_t Blank = 0x20;
constexpr uint8_t LightShade = 0xB0;
constexpr uint8_t DarkShade = 0xB2;
constexpr uint8_t DoubleTopLeft = 0xC9;
constexpr uint8_t DoubleTopRight = 0xBB;
constexpr uint8_t DoubleBottomLeft = 0xC8;
constexpr uint8_t DoubleBottomRight = 0xBC;
constexpr uint8_t DoubleHorizontal = 0xCD;
constexpr uint8_t DoubleVertical = 0xBA;
constexpr uint8_t SingleTopLeft = 0xDA;
constexpr uint8_t SingleTopRight = 0xBF;
constexpr uint8_t SingleBottomLeft = 0xC0;
constexpr uint8_t SingleBottomRight = 0xD9;
constexpr uint8_t SingleHorizontal = 0xC4;
constexpr uint8_t SingleVertical = 0xB3;

constexpr uint8_t BackdropAttr = 0x7F;  // white on light grey
constexpr uint8_t BorderAttr = 0x1E;    // yellow on blue
constexpr uint8_t TextAttr = 0x1F;      // white on blue
constexpr uint8_t ShadowAttr = 0x0B;    // light cyan on black

struct Run {
  int first_column;
  int last_column;
  uint8_t character;      // used when text is empty
  std::string_view text;  // fills exactly first..last when given
  uint8_t attribute;
};

constexpr Run Fill(int first, int last, uint8_t character, uint8_t attribute) {
  return Run{first, last, character, {}, attribute};
}
constexpr Run Text(int first, int last, std::string_view text, uint8_t attribute) {
  return Run{first, last, 0, text, attribute};
}

// The cells every screen is made of.
constexpr Run Backdrop(int first, int last) {
  return Fill(first, last, DarkShade, BackdropAttr);
}
constexpr Run Shadow(int first, int last) {
  return Fill(first, last, LightShade, ShadowAttr);
}
constexpr Run Border(int column, uint8_t c) {
  return Fill(column, column, c, BorderAttr);
}

// Runs are copied in, so a row can be made by a helper function and returned by value.
struct RowLayout {
  static constexpr int MaxRuns = 12;
  int first_row = 0;
  int last_row = 0;
  Run runs[MaxRuns] = {};
  int run_count = 0;

  constexpr RowLayout(int first, int last, std::initializer_list<Run> row_runs)
      : first_row(first), last_row(last) {
    for (const Run& r : row_runs) Append(r);
  }
  constexpr void Append(const Run& r) {
    if (run_count == MaxRuns) throw "too many runs in a row";
    runs[run_count++] = r;
  }
};

// A row through the middle of a double-line box: backdrop, side, the interior's runs, side,
// the two-column shadow and backdrop again.
constexpr RowLayout BoxRow(int row, int left_side, int right_side,
                           std::initializer_list<Run> interior) {
  RowLayout layout(row, row, {Backdrop(1, left_side - 1), Border(left_side, DoubleVertical)});
  for (const Run& r : interior) layout.Append(r);
  layout.Append(Border(right_side, DoubleVertical));
  layout.Append(Shadow(right_side + 1, right_side + 2));
  layout.Append(Backdrop(right_side + 3, ImageColumns));
  return layout;
}

constexpr Image BuildImage(std::initializer_list<RowLayout> rows) {
  Image image{};
  int next_row = 1;
  for (const RowLayout& layout : rows) {
    if (layout.first_row != next_row || layout.last_row < layout.first_row)
      throw "rows out of order";
    for (int row = layout.first_row; row <= layout.last_row; ++row) {
      int next_column = 1;
      for (int r = 0; r < layout.run_count; ++r) {
        const Run& run = layout.runs[r];
        if (run.first_column != next_column || run.last_column < run.first_column)
          throw "runs out of order";
        int width = run.last_column - run.first_column + 1;
        if (!run.text.empty() && static_cast<int>(run.text.size()) != width)
          throw "text does not fill its columns";
        for (int i = 0; i < width; ++i) {
          size_t cell =
              static_cast<size_t>(((row - 1) * ImageColumns + run.first_column - 1 + i) * 2);
          image[cell] = run.text.empty() ? run.character : static_cast<uint8_t>(run.text[i]);
          image[cell + 1] = run.attribute;
        }
        next_column = run.last_column + 1;
      }
      if (next_column != ImageColumns + 1) throw "row not covered";
    }
    next_row = layout.last_row + 1;
  }
  if (next_row != ImageRows + 1) throw "screen not covered";
  return image;
}

}  // namespace screens
