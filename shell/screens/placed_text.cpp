#include "shell/screens/placed_text.h"

#include "platform/console.h"

namespace shell::screens {

void WriteAt(Place place, std::string_view text) {
  platform::GotoXY(place.column, place.row);
  platform::WriteText(text);
}

}  // namespace shell::screens
