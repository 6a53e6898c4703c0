// A screen as the menus and the session would have drawn it: a screen image with texts
// written over it in white on blue, built by the same writes, and compared cell by cell,
// attributes included, with what video memory holds. Fields whose text depends on what was
// typed are taken from the screen when they have a form the program can give them.
// Knows no screen of the program; screen_states.h says which writes make which screen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "screens/image_builder.h"

namespace fuzz {

using FieldForm = bool (*)(std::string_view text);

class ExpectedScreen {
 public:
  ExpectedScreen(const uint8_t* video, const screens::Image& base);

  // Text at a 1-based (column, row), as the console writes it, in attribute 1Fh.
  void Write(int column, int row, std::string_view text);
  void WriteBlanks(int column, int row, int count);
  // `width` cells whose text the screen gives, if `form` accepts it; a mismatch otherwise.
  void Field(int column, int row, int width, FieldForm form);
  std::string FieldText(int column, int row, int width) const;

  bool Matches() const;

 private:
  const uint8_t* video_;
  screens::Image cells_;
  bool fields_fit_ = true;
};

}  // namespace fuzz
