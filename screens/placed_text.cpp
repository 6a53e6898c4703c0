#include "screens/placed_text.h"

#include "runtime/console.h"

namespace screens {

void WriteAt(Place place, std::string_view text) {
  runtime::GotoXY(place.column, place.row);
  runtime::WriteText(text);
}

}  // namespace screens
