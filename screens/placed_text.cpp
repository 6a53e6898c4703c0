#include "screens/placed_text.h"

#include "platform/console.h"

namespace screens {

void WriteAt(Place place, std::string_view text) {
  platform::GotoXY(place.column, place.row);
  platform::WriteText(text);
}

}  // namespace screens
