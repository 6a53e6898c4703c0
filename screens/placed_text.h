// A text's place on the screen in the console's 1-based (column, row), and the write of a
// text there in the current attribute: how the menus and the tuning session put nearly every
// line they show over the frame.
#pragma once

#include <string_view>

namespace screens {

struct Place {
  int column;
  int row;
};

void WriteAt(Place place, std::string_view text);

}  // namespace screens
