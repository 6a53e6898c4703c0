/*
 * Builds the cells a screen ought to have by writing text over a starting image, then compares
 * them with video memory. Plain writes touch only the expected cells. A field goes the other way:
 * its text is read from video memory, judged by the caller's form and written into the
 * expectation, so its characters agree by construction and only the form can reject them.
 */
#include "expected_screen.h"

#include <algorithm>

namespace fuzz {
namespace {

// Each cell is a character byte, then an attribute byte. With 80 columns, column 3 of row 2 starts
// at (80 + 2) * 2 = 164.
size_t Offset(int column, int row) {
  return static_cast<size_t>(((row - 1) * screens::ImageColumns + (column - 1)) * 2);
}

}  // namespace

ExpectedScreen::ExpectedScreen(const uint8_t* video, const screens::Image& base)
    : video_(video), cells_(base) {}

void ExpectedScreen::Write(int column, int row, std::string_view text) {
  // No write of the program wraps: what would pass column 80 is not drawn.
  size_t count = std::min(text.size(), static_cast<size_t>(screens::ImageColumns - column + 1));
  uint8_t* cell = &cells_[Offset(column, row)];
  for (size_t i = 0; i < count; ++i) {
    cell[i * 2] = static_cast<uint8_t>(text[i]);
    cell[i * 2 + 1] = screens::TextAttr;
  }
}

void ExpectedScreen::WriteBlanks(int column, int row, int count) {
  uint8_t* cell = &cells_[Offset(column, row)];
  for (int i = 0; i < count && column + i <= screens::ImageColumns; ++i) {
    cell[i * 2] = screens::Blank;
    cell[i * 2 + 1] = screens::TextAttr;
  }
}

std::string ExpectedScreen::FieldText(int column, int row, int width) const {
  std::string text;
  for (int c = column; c < column + width && c <= screens::ImageColumns; ++c)
    text += static_cast<char>(video_[Offset(c, row)]);
  return text;
}

void ExpectedScreen::Field(int column, int row, int width, FieldForm form) {
  std::string text = FieldText(column, row, width);
  // Stays false once set: a later field that fits does not clear it.
  if (!form(text)) fields_fit_ = false;
  Write(column, row, text);
}

bool ExpectedScreen::Matches() const {
  return fields_fit_ && std::equal(cells_.begin(), cells_.end(), video_);
}

}  // namespace fuzz
