#include "expected_screen.h"

#include <algorithm>

namespace fuzz {
namespace {

size_t Offset(int column, int row) {
  return static_cast<size_t>(((row - 1) * shell::screens::ImageColumns + (column - 1)) * 2);
}

}  // namespace

ExpectedScreen::ExpectedScreen(const uint8_t* video, const shell::screens::Image& base)
    : video_(video), cells_(base) {}

void ExpectedScreen::Write(int column, int row, std::string_view text) {
  for (char c : text) {
    if (column > shell::screens::ImageColumns) break;  // no write of the program wraps
    size_t at = Offset(column++, row);
    cells_[at] = static_cast<uint8_t>(c);
    cells_[at + 1] = shell::screens::TextAttr;
  }
}

void ExpectedScreen::WriteBlanks(int column, int row, int count) {
  Write(column, row, std::string(static_cast<size_t>(count), ' '));
}

std::string ExpectedScreen::FieldText(int column, int row, int width) const {
  std::string text;
  for (int c = column; c < column + width && c <= shell::screens::ImageColumns; ++c)
    text += static_cast<char>(video_[Offset(c, row)]);
  return text;
}

void ExpectedScreen::Field(int column, int row, int width, FieldForm form) {
  std::string text = FieldText(column, row, width);
  if (!form(text)) fields_fit_ = false;
  Write(column, row, text);
}

bool ExpectedScreen::Matches() const {
  return fields_fit_ && std::equal(cells_.begin(), cells_.end(), video_);
}

}  // namespace fuzz
